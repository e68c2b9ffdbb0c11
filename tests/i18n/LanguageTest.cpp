/*
 * Checks both directions of the mapping between TLanguage positions and display names, using
 * TTranslator's static helpers and the free languageName and languageByName functions. It also
 * checks how systemLanguage picks a language from the three locale variables. The name list is a
 * single string whose order must match the enumeration, so inserting a language shifts every later
 * position. Most locale cases pass a LocaleEnvironment directly; the last test sets the process
 * environment through LocaleGuard and reads it back through TTranslator::SystemLanguage.
 */
#include "i18n/Language.h"
#include "i18n/SystemLanguage.h"
#include "i18n/Translator.h"

#include "I18nFixture.h"

namespace {

using i18n::LocaleEnvironment;
using i18n::TLanguage;

// The display names as the user reads them in the settings dialog, in their fixed order.
const QString expectedNames = QStringLiteral(
    u"Abkhazian; Afar; Afrikaans; Albanian; Amharic; Arabic; Armenian; Assamese; Aymara; "
    u"Azerbaijani; Bashkir; Basque; Bengali (Bangla); Bhutani; Bihari; Bislama; Breton; "
    u"Bulgarian; Burmese; Byelorussian (Belarusian); Cambodian; Catalan; Cherokee; Chewa; "
    u"Chinese (Simplified); Chinese (Traditional); Corsican; Croatian; Czech; Danish; Divehi; "
    u"Dutch; Edo; English; Esperanto; Estonian; Faeroese; Farsi; Fiji; Finnish; Flemish; "
    u"French; Frisian; Fulfulde; Galician; Gaelic (Scottish); Gaelic (Manx); Georgian; German; "
    u"Greek; Greenlandic; Guarani; Gujarati; Hausa; Hawaiian; Hebrew; Hindi; Hungarian; "
    u"Ibibio; Icelandic; Igbo; Indonesian; Interlingua; Interlingue; Inuktitut; Inupiak; "
    u"Irish; Italian; Japanese; Javanese; Kannada; Kanuri; Kashmiri; Kazakh; "
    u"Kinyarwanda (Ruanda); Kirghiz; Kirundi (Rundi); Korean; Kurdish; Laothian; Latin; "
    u"Latvian (Lettish); Lingala; Lithuanian; Macedonian; Malagasy; Malay; Malayalam; Maltese; "
    u"Maori; Marathi; Moldavian; Mongolian; Nauru; Nepali; Norwegian; Occitan; Oriya; "
    u"Oromo (Afan, Galla); Papiamentu; Pashto (Pushto); Polish; Portuguese; Punjabi; Quechua; "
    u"Rhaeto-Romance; Romanian; Russian; Sami (Lappish); Samoan; Sangro; Sanskrit; Serbian; "
    u"Serbo-Croatian; Sesotho; Setswana; Shona; Sindhi; Sinhalese; Siswati; Slovak; Slovenian; "
    u"Somali; Spanish; Sundanese; Swahili (Kiswahili); Swedish; Syriac; Tagalog; Tajik; "
    u"Tamazight; Tamil; Tatar; Telugu; Thai; Tibetan; Tigrinya; Tonga; Tsonga; Turkish; "
    u"Turkmen; Twi; Uighur; Ukrainian; Urdu; Uzbek; Venda; Vietnamese; Volap\u00fck; Welsh; "
    u"Wolof; Xhosa; Yi; Yiddish; Yoruba; Zulu; Other");

TEST(LanguageNames, EveryPositionHasItsDisplayName)
{
    // The separator includes the blank, so "Oromo (Afan, Galla)" stays one entry: its ", " is not
    // "; ".
    const QStringList names = expectedNames.split(QStringLiteral("; "));
    // ASSERT rather than EXPECT, so a count mismatch stops the test before names[position] can run
    // past the end of the list.
    ASSERT_EQ(names.size(), i18n::LanguageCount);
    for (int position = 0; position < i18n::LanguageCount; ++position) {
        // Round trip in both directions; streaming the position shows which index broke when a
        // name is added or moved.
        EXPECT_EQ(i18n::TTranslator::LanguageName(TLanguage(position)), names[position]) << position;
        EXPECT_EQ(i18n::TTranslator::LanguageByName(names[position]), TLanguage(position)) << position;
    }
}

// Pins selected enumerator constants to their numeric positions, independently of the name list,
// so reordering the enumeration fails here even if the list is reordered along with it.
TEST(LanguageNames, EnumeratorsNameTheirLanguage)
{
    const struct {
        TLanguage language;
        int position;
        // UTF-16 literals keep the umlaut exact; QString::fromUtf16 converts them without any
        // codec.
        const char16_t *name;
    } cases[] = {
        {TLanguage::Abkhazian, 0, u"Abkhazian"},
        {TLanguage::Bengali, 12, u"Bengali (Bangla)"},
        {TLanguage::ChineseSimplified, 24, u"Chinese (Simplified)"},
        {TLanguage::English, 33, u"English"},
        {TLanguage::German, 48, u"German"},
        {TLanguage::Oromo, 98, u"Oromo (Afan, Galla)"},
        {TLanguage::SerboCroatian, 113, u"Serbo-Croatian"},
        {TLanguage::Volapuk, 148, u"Volap\u00fck"},
        {TLanguage::Zulu, 155, u"Zulu"},
        {TLanguage::Other, 156, u"Other"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(int(c.language), c.position);
        EXPECT_EQ(i18n::languageName(c.language), QString::fromUtf16(c.name));
    }
}

// The lookup is exact and case-sensitive, with no trimming. Empty, unknown and differently cased
// names all give Other, so a result of Other cannot tell "Other" apart from a failed lookup.
TEST(LanguageNames, ByNameComparesExactly)
{
    const struct {
        const char *name;
        QString text;
        TLanguage expected;
    } cases[] = {
        {"Exact", QStringLiteral("German"), TLanguage::German},
        {"LowerCase", QStringLiteral("german"), TLanguage::Other},
        {"UpperCase", QStringLiteral("GERMAN"), TLanguage::Other},
        {"LeadingBlank", QStringLiteral(" German"), TLanguage::Other},
        {"Empty", QString(), TLanguage::Other},
        {"Unknown", QStringLiteral("Klingon"), TLanguage::Other},
        {"OtherItself", QStringLiteral("Other"), TLanguage::Other},
        {"UmlautName", QStringLiteral(u"Volap\u00fck"), TLanguage::Volapuk},
        {"UmlautMissing", QStringLiteral("Volapuk"), TLanguage::Other},
        {"NameWithComma", QStringLiteral("Oromo (Afan, Galla)"), TLanguage::Oromo},
    };
    for (const auto &c : cases)
        EXPECT_EQ(i18n::languageByName(c.text), c.expected) << c.name;
}

// One locale case: the three variables given to systemLanguage and the language it must answer.
struct SystemCase {
    const char *name;
    LocaleEnvironment environment; // LC_ALL, LC_MESSAGES, LANG
    TLanguage expected;
};

// gtest calls this to print a failing parameter, showing its name instead of the struct's raw
// bytes.
void PrintTo(const SystemCase &c, std::ostream *out)
{
    *out << c.name;
}

// Leaves LC_ALL and LC_MESSAGES empty, so only LANG decides.
LocaleEnvironment langOnly(const char *lang)
{
    return {{}, {}, QString::fromLatin1(lang)};
}

// As the cases show, the code before '_', '.' or '@' is matched without regard to case. Some codes
// map onto a neighbour: sr gives Croatian, nb and nn give Norwegian, fa gives Farsi. Codes with no
// entry, C, POSIX, an empty environment and garbage all give English. LC_ALL outranks LC_MESSAGES,
// which outranks LANG, and a non-empty LC_ALL of "C" still wins over a German LANG.
const SystemCase systemCases[] = {
    {"GermanLocale", langOnly("de_DE.UTF-8"), TLanguage::German},
    {"FrenchWithModifier", langOnly("fr_FR@euro"), TLanguage::French},
    {"CodeWithoutCountry", langOnly("ru"), TLanguage::Russian},
    {"CodeInUpperCase", langOnly("PL_pl"), TLanguage::Polish},
    {"SerbianGetsCroatian", langOnly("sr_RS"), TLanguage::Croatian},
    {"CroatianItself", langOnly("hr_HR.UTF-8"), TLanguage::Croatian},
    {"BokmalIsNorwegian", langOnly("nb_NO.UTF-8"), TLanguage::Norwegian},
    {"NynorskIsNorwegian", langOnly("nn_NO"), TLanguage::Norwegian},
    {"PersianIsFarsi", langOnly("fa_IR"), TLanguage::Farsi},
    {"FaroeseIsFaeroese", langOnly("fo_FO"), TLanguage::Faeroese},
    {"GreekFromEl", langOnly("el_GR"), TLanguage::Greek},
    {"HebrewFromHe", langOnly("he_IL"), TLanguage::Hebrew},
    {"JapaneseEucJp", langOnly("ja_JP.eucJP"), TLanguage::Japanese},
    {"VietnameseLast", langOnly("vi_VN"), TLanguage::Vietnamese},
    {"BelarusianGetsEnglish", langOnly("be_BY"), TLanguage::English},
    {"LatvianGetsEnglish", langOnly("lv_LV"), TLanguage::English},
    {"ChineseGetsEnglish", langOnly("zh_CN.UTF-8"), TLanguage::English},
    {"CodeOutsideTheTable", langOnly("xh_ZA"), TLanguage::English},
    {"CLocale", langOnly("C"), TLanguage::English},
    {"CUtf8Locale", langOnly("C.UTF-8"), TLanguage::English},
    {"PosixLocale", langOnly("POSIX"), TLanguage::English},
    {"NothingSet", {}, TLanguage::English},
    {"Garbage", langOnly("@@@..__"), TLanguage::English},
    {"LcAllOverridesLang", {QStringLiteral("fr_FR.UTF-8"), {}, QStringLiteral("de_DE")}, TLanguage::French},
    {"LcAllOverridesLcMessages",
     {QStringLiteral("it_IT"), QStringLiteral("es_ES"), QStringLiteral("de_DE")}, TLanguage::Italian},
    {"LcMessagesOverridesLang", {{}, QStringLiteral("pt_BR"), QStringLiteral("de_DE")}, TLanguage::Portuguese},
    {"CInLcAllOverridesLang", {QStringLiteral("C"), {}, QStringLiteral("de_DE")}, TLanguage::English},
};

class SystemLanguageTest : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemLanguageTest, PicksTheLanguageOfTheLocale)
{
    EXPECT_EQ(i18n::systemLanguage(GetParam().environment), GetParam().expected);
}

// The case names become test-name suffixes, so they must stay valid identifiers without blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Locales, SystemLanguageTest, ::testing::ValuesIn(systemCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SystemLanguage, TranslatorReadsTheProcessLocale)
{
    // LC_MESSAGES is Swedish and LANG is German; expecting Swedish shows that the real process
    // environment follows the same precedence as the LocaleEnvironment cases.
    const i18ntest::LocaleGuard locale("", "sv_SE.UTF-8", "de_DE.UTF-8");
    EXPECT_EQ(i18n::TTranslator::SystemLanguage(), TLanguage::Swedish);
}

} // namespace
