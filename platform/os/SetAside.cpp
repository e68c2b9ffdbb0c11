#include "platform/os/SetAside.h"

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
    QFile file(path);
    const QString stem = path + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int attempt = 1; attempt <= MaxNamesPerSecond; ++attempt) {
        const QString target =
            stem + (attempt == 1 ? QString() : QStringLiteral("-%1").arg(attempt)) + QStringLiteral(".bad");
        if (QFileInfo::exists(target))
            continue;
        if (file.rename(target))
            return target;
        if (error)
            *error = file.errorString();
        return {};
    }
    if (error)
        *error = QStringLiteral("no free name beside it");
    return {};
}

} // namespace os
