/*
 * Reads a process's peak resident size from its Linux /proc status file and throws when the file
 * or field is missing.
 */
#include "bench/proxy/ProcessMemory.h"

#include <QFile>
#include <QString>

#include <stdexcept>

namespace bench {

qint64 peakResidentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("cannot read %1").arg(status.fileName()).toStdString());
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').constFirst().toLongLong();
    }
    throw std::runtime_error(QStringLiteral("%1 has no VmHWM").arg(status.fileName()).toStdString());
}

} // namespace bench
