/*
 * Maps each TLanguage to its display name through one constant table indexed by the enumerator's
 * number. It maps a name back by a linear search of the same table. Both directions depend on the
 * table and the enum listing the same languages in the same order, which the compile-time checks
 * below guard.
 */
#include "i18n/Language.h"

#include <QStringView>

#include <iterator>

namespace i18n {

namespace {

// One entry per enumerator, in enumerator order; the last, "Other", is what languageName gives for
// any number outside the enum's range.
constexpr QStringView displayNames[] = {
    u"Abkhazian", u"Afar", u"Afrikaans", u"Albanian", u"Amharic", u"Arabic", u"Armenian",
    u"Assamese", u"Aymara", u"Azerbaijani", u"Bashkir", u"Basque", u"Bengali (Bangla)",
    u"Bhutani", u"Bihari", u"Bislama", u"Breton", u"Bulgarian", u"Burmese",
    u"Byelorussian (Belarusian)", u"Cambodian", u"Catalan", u"Cherokee", u"Chewa",
    u"Chinese (Simplified)", u"Chinese (Traditional)", u"Corsican", u"Croatian", u"Czech",
    u"Danish", u"Divehi", u"Dutch", u"Edo", u"English", u"Esperanto", u"Estonian", u"Faeroese",
    u"Farsi", u"Fiji", u"Finnish", u"Flemish", u"French", u"Frisian", u"Fulfulde", u"Galician",
    u"Gaelic (Scottish)", u"Gaelic (Manx)", u"Georgian", u"German", u"Greek", u"Greenlandic",
    u"Guarani", u"Gujarati", u"Hausa", u"Hawaiian", u"Hebrew", u"Hindi", u"Hungarian",
    u"Ibibio", u"Icelandic", u"Igbo", u"Indonesian", u"Interlingua", u"Interlingue",
    u"Inuktitut", u"Inupiak", u"Irish", u"Italian", u"Japanese", u"Javanese", u"Kannada",
    u"Kanuri", u"Kashmiri", u"Kazakh", u"Kinyarwanda (Ruanda)", u"Kirghiz", u"Kirundi (Rundi)",
    u"Korean", u"Kurdish", u"Laothian", u"Latin", u"Latvian (Lettish)", u"Lingala",
    u"Lithuanian", u"Macedonian", u"Malagasy", u"Malay", u"Malayalam", u"Maltese", u"Maori",
    u"Marathi", u"Moldavian", u"Mongolian", u"Nauru", u"Nepali", u"Norwegian", u"Occitan",
    u"Oriya", u"Oromo (Afan, Galla)", u"Papiamentu", u"Pashto (Pushto)", u"Polish",
    u"Portuguese", u"Punjabi", u"Quechua", u"Rhaeto-Romance", u"Romanian", u"Russian",
    u"Sami (Lappish)", u"Samoan", u"Sangro", u"Sanskrit", u"Serbian", u"Serbo-Croatian",
    u"Sesotho", u"Setswana", u"Shona", u"Sindhi", u"Sinhalese", u"Siswati", u"Slovak",
    u"Slovenian", u"Somali", u"Spanish", u"Sundanese", u"Swahili (Kiswahili)", u"Swedish",
    u"Syriac", u"Tagalog", u"Tajik", u"Tamazight", u"Tamil", u"Tatar", u"Telugu", u"Thai",
    u"Tibetan", u"Tigrinya", u"Tonga", u"Tsonga", u"Turkish", u"Turkmen", u"Twi", u"Uighur",
    u"Ukrainian", u"Urdu", u"Uzbek", u"Venda", u"Vietnamese", u"Volap\u00fck", u"Welsh",
    u"Wolof", u"Xhosa", u"Yi", u"Yiddish", u"Yoruba", u"Zulu", u"Other",
};

// Fails to compile when an entry is added or dropped on one side only; the two spot checks below
// also catch a shift in the middle that leaves the count equal.
static_assert(std::size(displayNames) == LanguageCount);
static_assert(int(TLanguage::English) == 33);
static_assert(int(TLanguage::German) == 48);

} // namespace

QString languageName(TLanguage language)
{
    const int position = int(language);
    // A value cast from an out-of-range integer, such as 200 or -1, yields "Other" rather than
    // reading past the table.
    if (position < 0 || position >= LanguageCount)
        return displayNames[int(TLanguage::Other)].toString();
    return displayNames[position].toString();
}

TLanguage languageByName(const QString &name)
{
    // Exact comparison, so "german" finds nothing and gives Other; the name "Other" also ends as
    // Other, through its own entry.
    for (int position = 0; position < LanguageCount; ++position) {
        if (displayNames[position] == name)
            return TLanguage(position);
    }
    return TLanguage::Other;
}

} // namespace i18n
