/*
 * Scans the argument list for "/tray" without regard to letter case.
 */
#include "proxy/ui/TrayArgument.h"

namespace proxy {

bool startsInTray(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument.compare(QLatin1String("/tray"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace proxy
