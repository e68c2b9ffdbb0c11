/*
 * Renames a file to a free timestamped ".bad" name beside it, trying numbered names within the
 * same second.
 */
#include "platform/os/SetAside.h"

#include "platform/os/NoReplaceRename.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace os {

namespace {

// Far more than one program sets aside within a second.
constexpr int MaxNamesPerSecond = 1000;

} // namespace

QString setAside(const QString &path, QString *error)
{
    // The time is read once, so every attempt shares one second: "x.<time>.bad", then
    // "x.<time>-2.bad", up to "-1000".
    const QString stem = path + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int attempt = 1; attempt <= MaxNamesPerSecond; ++attempt) {
        const QString target =
            stem + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) + QStringLiteral(".bad");
        // A name seen to exist is skipped without a rename; the no-replace rename still guards a
        // name that appears meanwhile.
        if (QFileInfo::exists(target))
            continue;
        switch (renameWithoutReplacing(path, target, error)) {
        case RenameOutcome::Renamed:
            return target;
        case RenameOutcome::TargetExists:
            continue;
        // Any other failure ends the search at once; error holds the rename's reason.
        case RenameOutcome::Failed:
            return {};
        }
    }
    if (error)
        *error = QStringLiteral("no free name beside it");
    return {};
}

} // namespace os
