/*
 * Turns the locale environment into a TLanguage in three table steps. The first non-empty locale
 * variable gives a language code, and the code gives a Windows primary language identifier. The
 * identifier selects rows of Windows language names, which are matched against the display names.
 * Any step that finds nothing leads to English.
 */
#include "i18n/SystemLanguage.h"

#include <QStringView>

namespace i18n {

namespace {

struct LanguageCodeId {
    QStringView code; // ISO 639-1
    int primaryLanguageId;
};

// Language codes of the locale environment and the Windows primary language identifier
// each stands for; the Windows identifiers are what the name table below is keyed on.
constexpr LanguageCodeId codeIds[] = {
    {u"af", 0x36}, {u"is", 0x0F}, {u"sq", 0x1C}, {u"id", 0x21}, {u"ar", 0x01}, {u"it", 0x10},
    {u"eu", 0x2D}, {u"ja", 0x11}, {u"be", 0x23}, {u"ko", 0x12}, {u"bg", 0x02}, {u"lv", 0x26},
    {u"ca", 0x03}, {u"lt", 0x27}, {u"zh", 0x04}, {u"hr", 0x1A}, {u"no", 0x14}, {u"nb", 0x14},
    {u"nn", 0x14}, {u"cs", 0x05}, {u"pl", 0x15}, {u"da", 0x06}, {u"pt", 0x16}, {u"nl", 0x13},
    {u"ro", 0x18}, {u"en", 0x09}, {u"ru", 0x19}, {u"et", 0x25}, {u"sr", 0x1A}, {u"fo", 0x38},
    {u"sk", 0x1B}, {u"fa", 0x29}, {u"sl", 0x24}, {u"fi", 0x0B}, {u"es", 0x0A}, {u"fr", 0x0C},
    {u"sv", 0x1D}, {u"de", 0x07}, {u"th", 0x1E}, {u"el", 0x08}, {u"tr", 0x1F}, {u"he", 0x0D},
    {u"uk", 0x22}, {u"hu", 0x0E}, {u"vi", 0x2A},
};

struct WindowsLanguage {
    int primaryLanguageId;
    QStringView name;
};

// In this order: where two rows share an identifier (Croatian and Serbian), the first wins.
constexpr WindowsLanguage windowsLanguages[] = {
    {0x36, u"AFRIKAANS"}, {0x0F, u"ICELANDIC"}, {0x1C, u"ALBANIAN"}, {0x21, u"INDONESIAN"},
    {0x01, u"ARABIC"}, {0x10, u"ITALIAN"}, {0x2D, u"BASQUE"}, {0x11, u"JAPANESE"},
    {0x23, u"BELARUSIAN"}, {0x12, u"KOREAN"}, {0x02, u"BULGARIAN"}, {0x26, u"LATVIAN"},
    {0x03, u"CATALAN"}, {0x27, u"LITHUANIAN"}, {0x04, u"CHINESE"}, {0x1A, u"CROATIAN"},
    {0x14, u"NORWEGIAN"}, {0x05, u"CZECH"}, {0x15, u"POLISH"}, {0x06, u"DANISH"},
    {0x16, u"PORTUGUESE"}, {0x13, u"DUTCH"}, {0x18, u"ROMANIAN"}, {0x09, u"ENGLISH"},
    {0x19, u"RUSSIAN"}, {0x25, u"ESTONIAN"}, {0x1A, u"SERBIAN"}, {0x38, u"FAEROESE"},
    {0x1B, u"SLOVAK"}, {0x29, u"FARSI"}, {0x24, u"SLOVENIAN"}, {0x0B, u"FINNISH"},
    {0x0A, u"SPANISH"}, {0x0C, u"FRENCH"}, {0x1D, u"SWEDISH"}, {0x07, u"GERMAN"},
    {0x1E, u"THAI"}, {0x08, u"GREEK"}, {0x1F, u"TURKISH"}, {0x0D, u"HEBREW"},
    {0x22, u"UKRAINIAN"}, {0x0E, u"HUNGARIAN"}, {0x2A, u"VIETNAMESE"},
};

// Matches no row of windowsLanguages, so an unlisted code such as "xx" ends in English.
constexpr int unknownLanguageId = -1;

QString localeName(const LocaleEnvironment &environment)
{
    // LC_ALL wins over LC_MESSAGES, which wins over LANG; all three empty gives an empty name,
    // then an empty code, then English.
    for (const QString &value : {environment.lcAll, environment.lcMessages, environment.lang}) {
        if (!value.isEmpty())
            return value;
    }
    return {};
}

// "de" of "de_DE.UTF-8@euro"; "C" and "POSIX" are the untranslated locale of English.
QString languageCode(const QString &locale)
{
    qsizetype end = 0;
    // The code ends at the first territory, codeset or modifier separator: "de_DE.UTF-8@euro" and
    // "de.UTF-8" both give "de", and "C.UTF-8" gives "c" and so English.
    while (end < locale.size() && locale[end] != u'_' && locale[end] != u'.' && locale[end] != u'@')
        ++end;
    const QString code = locale.left(end).toLower();
    if (code == u"c" || code == u"posix")
        return QStringLiteral("en");
    return code;
}

int primaryLanguageId(const QString &code)
{
    for (const LanguageCodeId &entry : codeIds) {
        // Exact comparison; the caller lower-cases first, so "DE_de" still finds "de". The codes
        // "no", "nb" and "nn" share one identifier.
        if (entry.code == code)
            return entry.primaryLanguageId;
    }
    return unknownLanguageId;
}

// Other is left out: it stands for names outside the list, not for a language.
TLanguage languageNamedIgnoringCase(QStringView name)
{
    for (int position = 0; position < int(TLanguage::Other); ++position) {
        // The Windows names are upper case, so "GERMAN" matches "German" only because letter case
        // is ignored here.
        if (name.compare(languageName(TLanguage(position)), Qt::CaseInsensitive) == 0)
            return TLanguage(position);
    }
    return TLanguage::Other;
}

} // namespace

LocaleEnvironment LocaleEnvironment::ofProcess()
{
    return {qEnvironmentVariable("LC_ALL"), qEnvironmentVariable("LC_MESSAGES"),
            qEnvironmentVariable("LANG")};
}

TLanguage systemLanguage(const LocaleEnvironment &environment)
{
    const int id = primaryLanguageId(languageCode(localeName(environment)));
    // Rows are scanned in table order; "sr" and "hr" share an identifier, so both reach the
    // CROATIAN row first and give Croatian.
    for (const WindowsLanguage &row : windowsLanguages) {
        if (row.primaryLanguageId != id)
            continue;
        const TLanguage language = languageNamedIgnoringCase(row.name);
        // A Windows name that is no display name, such as "CHINESE" (the display names add
        // "(Simplified)" or "(Traditional)") or "BELARUSIAN", is skipped; with no later row for
        // its identifier the result is English.
        if (language != TLanguage::Other)
            return language;
    }
    return TLanguage::English;
}

} // namespace i18n
