#pragma once

#include "i18n/Language.h"

#include <QString>
#include <QStringList>

namespace i18n {

// "language.ini" in the data folder: section "Config", key "Language", value the display
// name of the language both programs show.
QString languageIniPath(const QString &dataFolder);
extern const QString languageIniSection;
extern const QString languageIniKey;

// A language file holds one section of some thousand texts, each cut after 2047 characters
// when read: 16 MiB is several times the most a full translation can take; a larger file is
// an error, not read.
inline constexpr qint64 MaxLanguageFileBytes = qint64(16) * 1024 * 1024;

// The language file of a language: its display name and ".lng" in the data folder. A file
// whose name differs only in letter case serves too, so that german.lng is found on a file
// system that tells letter cases apart. The path need not exist.
QString languageFilePath(const QString &dataFolder, TLanguage language);

// The display names of the languages with a language file in the data folder: each
// "*.lng" name without extension, lower-cased, its first letter a-z capitalised, kept when
// it is a display name and not yet listed. Names with more capitals, such as
// "Chinese (Simplified)", are therefore never listed.
QStringList listLanguages(const QString &dataFolder);

// Copies the language files shipped with the programs into the data folder when it holds
// no language file yet; files the user has are never replaced. Returns the names copied.
// Throws std::runtime_error naming a file that cannot be copied.
QStringList installLanguageFiles(const QString &dataFolder);

} // namespace i18n
