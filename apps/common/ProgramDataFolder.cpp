/*
 * Resolves the data folder named by --data-dir, or the default one, and rethrows any
 * std::runtime_error with a hint to fix permissions or pass --data-dir.
 */
#include "apps/common/ProgramDataFolder.h"

#include "platform/os/DataFolder.h"

namespace cli {

QString dataFolder(const Invocation &invocation)
{
    try {
        return os::dataFolder(invocation.value(DataDirOption));
    } catch (const std::runtime_error &e) {
        throw std::runtime_error(
            QStringLiteral("%1 (fix its permissions, or choose another folder with --%2 DIR)")
                .arg(QString::fromStdString(e.what()), DataDirOption)
                .toStdString());
    }
}

} // namespace cli
