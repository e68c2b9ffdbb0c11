#pragma once

#include "i18n/Language.h"

#include <QString>

namespace i18n {

// The locale variables that name the user's language, in the order they override each
// other.
struct LocaleEnvironment {
    QString lcAll;
    QString lcMessages;
    QString lang;

    // The values of LC_ALL, LC_MESSAGES and LANG of this process.
    static LocaleEnvironment ofProcess();
};

// The language a first start picks for the user: the language code of the first non-empty
// locale variable ("de" of "de_DE.UTF-8"; "C" and "POSIX" mean English) goes through the
// Windows primary language identifiers, and from there through the Windows language names,
// to the first language whose display name matches one of them regardless of letter case.
// Anything that finds no language gives English.
TLanguage systemLanguage(const LocaleEnvironment &environment);

} // namespace i18n
