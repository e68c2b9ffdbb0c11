/*
 * Starts stls_stripper.py under python3 with the upstream port and a temporary folder, and deals
 * with it only through the process's output and the files in that folder. The constructor polls
 * standard output until a complete "listening <port>" line appears. strip() sets the helper's mode
 * by creating or removing a file named "strip", and clientLines() reads back client.log. The
 * destructor stops the process.
 */
#include "StlsStripper.h"

#include "ServerSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int ListenTimeoutMsecs = 20000;
constexpr int ListenPollMsecs = 20;
const QString Script = QStringLiteral(SORVEX_TEST_SUPPORT_DIR "/stls_stripper.py");

} // namespace

StlsStripper::StlsStripper(quint16 upstreamPort)
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The helper gets three arguments: the script, the upstream port and the folder that holds the
    // flag file and the log.
    m_process.start(requireProgram(QStringLiteral("python3")), {Script, QString::number(upstreamPort), m_dir.path()});
    // It binds a port of the system's choice and names it: no race with another process.
    const QDeadlineTimer deadline(ListenTimeoutMsecs);
    while (!deadline.hasExpired() && m_process.isRunning()) {
        const QByteArray out = m_process.standardOutput();
        // The output must end in a newline so that a port number still being written is not read
        // half; 10 is the length of "listening ", so "listening 40123\n" gives 40123.
        if (const qsizetype at = out.indexOf("listening "); at >= 0 && out.endsWith('\n')) {
            m_port = quint16(out.mid(at + 10).trimmed().toUInt());
            return;
        }
        QThread::msleep(ListenPollMsecs);
    }
    // Reached on timeout or when the helper exits early; the exit description and its standard
    // error go into the exception.
    const QString why = m_process.exitDescription() + QLatin1Char('\n') + QString::fromLocal8Bit(m_process.standardError());
    m_process.stop();
    throw std::runtime_error(QStringLiteral("the STLS stripper did not start (%1)").arg(why).toStdString());
}

StlsStripper::~StlsStripper()
{
    m_process.stop();
}

void StlsStripper::strip(bool on)
{
    QFile flag(m_dir.filePath(QStringLiteral("strip")));
    // When on, opening for writing creates the empty flag file. When off, a missing file already
    // means off, so only an existing one must be removed.
    if (on ? !flag.open(QIODevice::WriteOnly) : (flag.exists() && !flag.remove()))
        throw std::runtime_error("cannot set the STLS stripper's mode");
}

QByteArrayList StlsStripper::clientLines() const
{
    QFile log(m_dir.filePath(QStringLiteral("client.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QByteArrayList lines = log.readAll().split('\n');
    // Drops the empty piece after the final newline and any blank lines.
    lines.removeAll(QByteArray());
    return lines;
}

} // namespace testsupport
