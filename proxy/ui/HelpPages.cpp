/*
 * Copies the built-in help resource folder into HelpFolderName under the data folder, using the
 * shared platform installer.
 */
#include "proxy/ui/HelpPages.h"

#include "platform/ui/HelpPages.h"

#include <QDir>

namespace proxy {

void installHelpPages(const QString &dataFolder)
{
    ui::installHelpPages(QStringLiteral(":/help/postwick"), QDir(dataFolder).filePath(QString::fromLatin1(HelpFolderName)));
}

} // namespace proxy
