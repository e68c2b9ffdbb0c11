/*
 * Locates, lists and installs the ".lng" language files of the data folder, all built on one
 * listing of regular files matching "*.lng", sorted by name. Listing maps file names back to
 * display names through languageByName. Finding a file prefers the exact name before a case-blind
 * match.
 */
#include "i18n/LanguageFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace i18n {

const QString languageIniSection = QStringLiteral("Config");
const QString languageIniKey = QStringLiteral("Language");

namespace {

const QString languageFilePattern = QStringLiteral("*.lng");
const QString shippedLanguagesFolder = QStringLiteral(":/languages");

QStringList languageFileNames(const QString &folder)
{
    // name filters ignore letter case unless told otherwise, so GERMAN.LNG counts too
    return QDir(folder).entryList({languageFilePattern}, QDir::Files, QDir::Name);
}

// Lower-cases the base name and capitalises only a first ASCII letter: "GERMAN.LNG" and
// "german.lng" both give "German"; completeBaseName drops only the last extension, so "a.b.lng"
// gives "A.b".
QString listedName(const QString &fileName)
{
    QString name = QFileInfo(fileName).completeBaseName().toLower();
    if (!name.isEmpty() && name[0] >= u'a' && name[0] <= u'z')
        name[0] = name[0].toUpper();
    return name;
}

} // namespace

QString languageIniPath(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("language.ini"));
}

QString languageFilePath(const QString &dataFolder, TLanguage language)
{
    const QString wanted = languageName(language) + QStringLiteral(".lng");
    const QDir folder(dataFolder);
    // The exact name is tried first, so with both German.lng and german.lng present the exact one
    // wins.
    if (folder.exists(wanted))
        return folder.filePath(wanted);
    for (const QString &name : languageFileNames(dataFolder)) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return folder.filePath(name);
    }
    return folder.filePath(wanted);
}

QStringList listLanguages(const QString &dataFolder)
{
    QStringList languages;
    for (const QString &fileName : languageFileNames(dataFolder)) {
        const QString name = listedName(fileName);
        // Other is excluded, so "other.lng" is never offered as a language; the contains check
        // lists "German" once when german.lng and GERMAN.LNG both exist.
        if (languageByName(name) != TLanguage::Other && !languages.contains(name))
            languages.append(name);
    }
    return languages;
}

QStringList installLanguageFiles(const QString &dataFolder)
{
    // Any .lng file already present, whatever its name, stops the whole install.
    if (!languageFileNames(dataFolder).isEmpty())
        return {};
    QStringList copied;
    const QDir target(dataFolder);
    for (const QString &name : languageFileNames(shippedLanguagesFolder)) {
        const QString path = target.filePath(name);
        // The first failed copy throws; files copied before it stay in the data folder.
        if (!QFile::copy(shippedLanguagesFolder + u'/' + name, path))
            throw std::runtime_error(("cannot copy the language file " + QDir::toNativeSeparators(path))
                                         .toStdString());
        // a copy out of the resources is read-only; the user may edit the translations, and
        // like every file of the data folder it is the user's alone
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        copied.append(name);
    }
    return copied;
}

} // namespace i18n
