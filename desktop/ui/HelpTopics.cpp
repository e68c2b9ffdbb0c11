/*
 * Copies the built-in help pages into the data folder and opens one of them by topic.
 * showHelpTopic finds the folder through a translation key, asks the platform to open the page,
 * and only when that fails shows an error box with a translated reason and the page's path.
 */
#include "desktop/ui/HelpTopics.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/HelpPages.h"

#include <QApplication>
#include <QDir>

namespace desktop {

void installHelpPages(const QString &dataDir)
{
    ui::installHelpPages(QStringLiteral(":/help/sorvex"), QDir(dataDir).filePath(QString::fromLatin1(HelpFolderName)));
}

void showHelpTopic(const i18n::TTranslator &translator, const QString &dataDir, const QString &topic)
{
    // Without a translation of the key, the folder is HelpFolderName.
    const QString folder =
        translator.Translate(QStringLiteral("SorvexWindow.HelpFileName"), QString::fromLatin1(HelpFolderName));
    // For the topic "Start" this is <dataDir>/<folder>/Start.html.
    const QString page = QDir(QDir(dataDir).filePath(folder)).filePath(topic + QStringLiteral(".html"));
    QString text;
    switch (ui::openHelpPage(page)) {
    case ui::HelpOpening::Opened:
        // An opened page needs no message.
        return;
    case ui::HelpOpening::Missing:
        text = translator.Translate(QStringLiteral("SorvexWindow.HelpNotFound"),
                                    QStringLiteral("This help page does not exist:"));
        break;
    case ui::HelpOpening::NoBrowser:
        text = translator.Translate(QStringLiteral("SorvexWindow.HelpNotOpened"),
                                    QStringLiteral("No web browser could be started to show the help. It is here:"));
        break;
    }
    // The box sits over whatever window is active, and the page's path in native form follows the
    // reason on a line of its own.
    ui::dialogs().message(QApplication::activeWindow(), translator.Translate(QStringLiteral("Error"), QStringLiteral("Error")),
                          text + QStringLiteral("\n") + QDir::toNativeSeparators(page), ui::MessageIcon::Error,
                          ui::MessageButtons::Ok);
}

} // namespace desktop
