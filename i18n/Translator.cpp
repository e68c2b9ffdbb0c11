#include "i18n/Translator.h"

#include "i18n/Captions.h"
#include "i18n/LanguageFiles.h"
#include "i18n/QtTranslations.h"
#include "i18n/SystemLanguage.h"

#include <QPointer>

namespace i18n {

namespace {

// The windows and data modules are listed before the walk: handlers of OnLanguageChanged
// may close or rebuild some of them while it goes on.
QList<QPointer<QObject>> guarded(const QObjectList &objects)
{
    return {objects.cbegin(), objects.cend()};
}

} // namespace

TTranslator::TTranslator(const QString &dataFolder, QObject *owner)
    : QObject(owner), m_dataFolder(dataFolder)
{
    settleLanguageIni();
}

// A missing "language.ini", or one naming no known language, gets the system's language,
// so a first start comes up in the user's language and a damaged file heals.
void TTranslator::settleLanguageIni()
{
    IniFile ini;
    const bool existed = ini.load(languageIniPath(m_dataFolder));
    const TLanguage stored = LanguageByName(
        ini.value(languageIniSection, languageIniKey, LanguageName(TLanguage::Other)));
    if (!existed || stored == TLanguage::Other) {
        ini.setValue(languageIniSection, languageIniKey, LanguageName(SystemLanguage()));
        ini.save();
    }
    m_language = LanguageByName(ini.value(languageIniSection, languageIniKey, LanguageName(stored)));
}

QString TTranslator::Translate(const QString &key, const QString &defaultText) const
{
    return m_languageFile.value(LanguageName(m_language), key, defaultText);
}

void TTranslator::formLoaded()
{
    const IniFile ini(languageIniPath(m_dataFolder));
    ChangeLanguage(LanguageByName(ini.value(languageIniSection, languageIniKey, LanguageName(m_language))));
}

void TTranslator::ChangeLanguage(TLanguage language)
{
    m_language = language;
    writeLanguageIni();
    openLanguageFile(languageFilePath(m_dataFolder, language));
    useQtTranslations(language);
    QSet<TTranslator *> followed{this};
    for (const QPointer<QObject> &object : guarded(applicationObjects())) {
        if (object)
            walk(object, followed);
    }
    if (QObject *owner = parent())
        walk(owner, followed);
    Q_EMIT OnLanguageChanged(language);
}

void TTranslator::writeLanguageIni() const
{
    IniFile ini;
    ini.load(languageIniPath(m_dataFolder));
    ini.setValue(languageIniSection, languageIniKey, LanguageName(m_language));
    ini.save();
}

void TTranslator::openLanguageFile(const QString &path)
{
    m_languageFilePath = path;
    m_languageFile.load(path, MaxLanguageFileBytes);
}

void TTranslator::walk(QObject *form, QSet<TTranslator *> &followed)
{
    walkComponents(form, QString(), [this, &followed](QObject *object, const QString &prefix,
                                                      const QString &fallbackPrefix) {
        if (auto *translator = qobject_cast<TTranslator *>(object)) {
            // each translator follows once per change, however often the walk meets it
            if (!followed.contains(translator)) {
                followed.insert(translator);
                translator->follow(m_language, m_languageFilePath);
            }
            return false;
        }
        translateCaptions(object, prefix, [&](const QString &key, const QString &defaultText) {
            // a language file of the users' own may still hold the key as built through the form
            if (fallbackPrefix == prefix)
                return Translate(key, defaultText);
            return Translate(key, Translate(fallbackPrefix + key.mid(prefix.size()), defaultText));
        });
        return true;
    });
}

void TTranslator::follow(TLanguage language, const QString &languageFilePath)
{
    m_language = language;
    openLanguageFile(languageFilePath);
    Q_EMIT OnLanguageChanged(language);
}

void TTranslator::ListLanguages(QStringList &list) const
{
    list = listLanguages(m_dataFolder);
}

QString TTranslator::LanguageName(TLanguage language)
{
    return languageName(language);
}

TLanguage TTranslator::LanguageByName(const QString &name)
{
    return languageByName(name);
}

TLanguage TTranslator::SystemLanguage()
{
    return systemLanguage(LocaleEnvironment::ofProcess());
}

} // namespace i18n
