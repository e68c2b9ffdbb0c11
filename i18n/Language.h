#pragma once

#include <QObject>
#include <QString>

namespace i18n {
Q_NAMESPACE

// The languages a user can choose. The order is fixed: "language.ini" and the language
// files name a language by its display name (languageName), never by its number, but the
// search for the system's language goes through the names in this order.
enum class TLanguage {
    Abkhazian, Afar, Afrikaans, Albanian, Amharic, Arabic, Armenian, Assamese, Aymara,
    Azerbaijani, Bashkir, Basque, Bengali, Bhutani, Bihari, Bislama, Breton, Bulgarian, Burmese,
    Byelorussian, Cambodian, Catalan, Cherokee, Chewa, ChineseSimplified, ChineseTraditional,
    Corsican, Croatian, Czech, Danish, Divehi, Dutch, Edo, English, Esperanto, Estonian,
    Faeroese, Farsi, Fiji, Finnish, Flemish, French, Frisian, Fulfulde, Galician, GaelicScottish,
    GaelicManx, Georgian, German, Greek, Greenlandic, Guarani, Gujarati, Hausa, Hawaiian, Hebrew,
    Hindi, Hungarian, Ibibio, Icelandic, Igbo, Indonesian, Interlingua, Interlingue, Inuktitut,
    Inupiak, Irish, Italian, Japanese, Javanese, Kannada, Kanuri, Kashmiri, Kazakh, Kinyarwanda,
    Kirghiz, Kirundi, Korean, Kurdish, Laothian, Latin, Latvian, Lingala, Lithuanian, Macedonian,
    Malagasy, Malay, Malayalam, Maltese, Maori, Marathi, Moldavian, Mongolian, Nauru, Nepali,
    Norwegian, Occitan, Oriya, Oromo, Papiamentu, Pashto, Polish, Portuguese, Punjabi, Quechua,
    RhaetoRomance, Romanian, Russian, Sami, Samoan, Sangro, Sanskrit, Serbian, SerboCroatian,
    Sesotho, Setswana, Shona, Sindhi, Sinhalese, Siswati, Slovak, Slovenian, Somali, Spanish,
    Sundanese, Swahili, Swedish, Syriac, Tagalog, Tajik, Tamazight, Tamil, Tatar, Telugu, Thai,
    Tibetan, Tigrinya, Tonga, Tsonga, Turkish, Turkmen, Twi, Uighur, Ukrainian, Urdu, Uzbek,
    Venda, Vietnamese, Volapuk, Welsh, Wolof, Xhosa, Yi, Yiddish, Yoruba, Zulu,
    // Stands for every name that is not one of the above.
    Other
};
Q_ENUM_NS(TLanguage)

constexpr int LanguageCount = int(TLanguage::Other) + 1;

// The display name: what "language.ini" stores, the base name of the language file and
// the section read inside it.
QString languageName(TLanguage language);
// The language whose display name equals name exactly (letter case included), or Other.
TLanguage languageByName(const QString &name);

} // namespace i18n
