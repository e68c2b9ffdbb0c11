#include "i18n/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

#include <optional>

namespace i18n {

namespace {

// The locale language of the same English name ("German"); none when Qt knows no such name.
std::optional<QLocale::Language> localeLanguage(TLanguage language)
{
    const QString name = languageName(language);
    for (int value = QLocale::AnyLanguage + 1; value <= QLocale::LastLanguage; ++value) {
        const auto candidate = QLocale::Language(value);
        if (QLocale::languageToString(candidate).compare(name, Qt::CaseInsensitive) == 0)
            return candidate;
    }
    return std::nullopt;
}

} // namespace

void useQtTranslations(TLanguage language)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // one translator of Qt's texts for the program, owned by the application
    static QPointer<QTranslator> installed;
    static std::optional<TLanguage> installedFor;
    if (installed && installedFor == language)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    installedFor = language;
    const std::optional<QLocale::Language> locale = localeLanguage(language);
    if (language == TLanguage::English || !locale)
        return;
    auto *translator = new QTranslator(app);
    if (!translator->load(QLocale(*locale), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
}

} // namespace i18n
