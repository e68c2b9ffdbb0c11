/*
 * Runs one child QProcess at a time and stops it whenever a new start() comes or the object is
 * destroyed. Output is sent to files in a private temporary folder, so standardOutput() and
 * standardError() read those files at any moment. Because no event loop runs, isRunning() polls
 * with a zero wait, and stop() and exitDescription() depend on it to learn that the child has
 * ended.
 */
#include "ScopedProcess.h"

#include <QFile>

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int StartMsecs = 10000;
constexpr int KillMsecs = 5000;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // Before the first start() the files do not exist yet, so both readers return an empty array
    // instead of failing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

ScopedProcess::ScopedProcess() = default;

ScopedProcess::~ScopedProcess()
{
    stop();
}

void ScopedProcess::start(const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // Stopping first means a second start() never leaves the earlier child running after its
    // QProcess is replaced.
    stop();
    m_process = std::make_unique<QProcess>();
    // setStandardOutputFile truncates by default, so each start() begins with empty output files
    // and earlier output is lost.
    m_process->setStandardOutputFile(m_outputDir.filePath(QStringLiteral("stdout")));
    m_process->setStandardErrorFile(m_outputDir.filePath(QStringLiteral("stderr")));
    m_process->setWorkingDirectory(workingFolder);
    m_process->start(program, arguments);
    if (!m_process->waitForStarted(StartMsecs))
        throw std::runtime_error(QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString()).toStdString());
}

bool ScopedProcess::isRunning()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return false;
    // Without an event loop the process's end is only noticed by waiting for it.
    return !m_process->waitForFinished(0);
}

void ScopedProcess::stop(int graceMsecs)
{
    if (!isRunning())
        return;
    m_process->terminate();
    // If the child does not end within the grace time it is killed. The wait after the kill lets
    // QProcess reap it, so its exit status is known afterwards.
    if (!m_process->waitForFinished(graceMsecs)) {
        m_process->kill();
        m_process->waitForFinished(KillMsecs);
    }
}

qint64 ScopedProcess::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QByteArray ScopedProcess::standardOutput() const
{
    return readFile(m_outputDir.filePath(QStringLiteral("stdout")));
}

QByteArray ScopedProcess::standardError() const
{
    return readFile(m_outputDir.filePath(QStringLiteral("stderr")));
}

QString ScopedProcess::exitDescription()
{
    if (!m_process)
        return QStringLiteral("not started");
    if (isRunning())
        return QStringLiteral("running");
    // A child ended by kill() or by an uncaught SIGTERM reports CrashExit, so both cases read
    // "ended by a signal".
    if (m_process->exitStatus() == QProcess::CrashExit)
        return QStringLiteral("ended by a signal");
    return QStringLiteral("exited with code %1").arg(m_process->exitCode());
}

} // namespace testsupport
