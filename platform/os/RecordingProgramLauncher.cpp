/*
 * Records each start, failing ones included, and answers with succeeds.
 */
#include "platform/os/RecordingProgramLauncher.h"

namespace os {

bool RecordingProgramLauncher::startDetached(const QString &program, const QStringList &arguments, QString *error)
{
    started.append({program, arguments});
    if (!succeeds && error)
        *error = QStringLiteral("%1 was not started (test)").arg(program);
    return succeeds;
}

} // namespace os
