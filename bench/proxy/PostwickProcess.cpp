/*
 * Drives the postwick program on a temporary data folder. It runs one-shot subcommands with
 * passwords fed on standard input, writes mailbox files and the settings file itself, and runs the
 * headless server bound to a loopback port. start and launch pick the port before writing
 * settings, because the port is written into the settings file the server reads. LogFollower tails
 * the server's log across calls, keeping the read offset and any unfinished line between them.
 */
#include "bench/proxy/PostwickProcess.h"

#include "integration/support/ServerSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <stdexcept>

namespace bench {

namespace {

// Time limit for each one-shot subcommand.
constexpr int CommandMsecs = 30000;
// Time limit for the greeting in each start attempt.
constexpr int StartMsecs = 20000;
// Each attempt picks a fresh port and rewrites the settings before running the program again.
constexpr int StartAttempts = 3;
constexpr int PollMsecs = 1;

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

PostwickProcess::PostwickProcess(const QString &program) : m_program(program)
{
    // Checked first, so a wrong path gives a clear message instead of a failed process start.
    if (!QFile::exists(program))
        fail(QStringLiteral("postwick not found at %1 (build the target postwick or pass --postwick)").arg(program));
    if (!m_dataDir.isValid())
        fail(QStringLiteral("cannot create a temporary data folder"));
}

QByteArray PostwickProcess::runCommand(const QStringList &arguments, const QByteArray &input)
{
    QProcess process;
    // The data folder option comes before the subcommand, so every command acts on the temporary
    // folder.
    process.start(m_program, QStringList{QStringLiteral("--data-dir"), m_dataDir.path()} + arguments);
    process.write(input);
    // Closing standard input ends the input after the password line.
    process.closeWriteChannel();
    // A timeout, a crash and a non-zero exit all fail, with the program's standard error in the
    // message.
    if (!process.waitForFinished(CommandMsecs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        fail(QStringLiteral("postwick %1 failed: %2")
                 .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError())));
    return process.readAllStandardOutput();
}

QString PostwickProcess::addUser(const QString &name, const QString &password)
{
    // The password goes through standard input with a newline, not on the command line.
    runCommand({QStringLiteral("users"), QStringLiteral("add"), name}, password.toUtf8() + '\n');
    // The folder path is built as MailDB/<name> under the data folder; the command's output is not
    // read.
    return QDir(m_dataDir.path()).filePath(QStringLiteral("MailDB/") + name);
}

void PostwickProcess::addEntry(const QString &mailbox, const QString &server, quint16 port, const QString &login,
                               const QString &password)
{
    runCommand({QStringLiteral("entries"), QStringLiteral("add"), mailbox, QStringLiteral("--server"), server,
                QStringLiteral("--port"), QString::number(port), QStringLiteral("--login"), login},
               password.toUtf8() + '\n');
}

void PostwickProcess::writeMessageFile(const QString &folder, int number, const QByteArray &message)
{
    QByteArray stuffed;
    // Headroom for added dots and CRs; the buffer still grows if the estimate is short.
    stuffed.reserve(message.size() + message.size() / 64);
    qsizetype start = 0;
    while (start < message.size()) {
        qsizetype end = message.indexOf('\n', start);
        // end is one past the LF, or the message end for a last line without one.
        end = end < 0 ? message.size() : end + 1;
        QByteArray line = message.mid(start, end - start);
        // Every trailing CR and LF is removed, so "a\n" and "a\r\n" both become "a\r\n".
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        // Dot-stuffing: ".x" is stored as "..x".
        if (line.startsWith('.'))
            stuffed += '.';
        stuffed += line + "\r\n";
        start = end;
    }
    // Number padded to ten digits: 7 gives mf0000000007.msg.
    QFile file(QDir(folder).filePath(QStringLiteral("mf%1.msg").arg(number, 10, 10, QLatin1Char('0'))));
    if (!file.open(QIODevice::WriteOnly) || file.write(stuffed) != stuffed.size())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

// Taken by value, so adding the POP3 keys leaves the caller's map unchanged. Any POP3 Interface or
// Port the caller gave is overwritten.
void PostwickProcess::writeSettings(QMap<QString, QMap<QString, QString>> settings) const
{
    settings[QStringLiteral("POP3")][QStringLiteral("Interface")] = testsupport::LoopbackHost;
    settings[QStringLiteral("POP3")][QStringLiteral("Port")] = QString::number(m_port);
    QByteArray text;
    // QMap iterates in key order, so sections and keys are written sorted.
    for (auto section = settings.cbegin(); section != settings.cend(); ++section) {
        text += '[' + section.key().toUtf8() + "]\r\n";
        for (auto value = section->cbegin(); value != section->cend(); ++value)
            text += value.key().toUtf8() + '=' + value->toUtf8() + "\r\n";
    }
    QFile file(QDir(m_dataDir.path()).filePath(QStringLiteral("vazudid.ini")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

void PostwickProcess::start(const QMap<QString, QMap<QString, QString>> &settings)
{
    for (int attempt = 1; attempt <= StartAttempts; ++attempt) {
        m_port = testsupport::freeLoopbackPort();
        writeSettings(settings);
        m_process.start(m_program, {QStringLiteral("--headless"), QStringLiteral("--data-dir"), m_dataDir.path()});
        // The running check lets the wait end early when the program exits before greeting.
        if (testsupport::waitForGreeting(m_port, "+OK", StartMsecs, [this] { return m_process.isRunning(); }))
            return;
        // Stopped before the next attempt starts the same process object again.
        m_process.stop();
    }
    // After the last attempt, the report carries the last 2000 bytes of its standard error.
    fail(QStringLiteral("postwick did not start (%1):\n%2")
             .arg(m_process.exitDescription(), QString::fromLocal8Bit(m_process.standardError().right(2000))));
}

void PostwickProcess::launch(const QMap<QString, QMap<QString, QString>> &settings)
{
    // Same preparation as start, with no wait and no retry.
    m_port = testsupport::freeLoopbackPort();
    writeSettings(settings);
    m_process.start(m_program, {QStringLiteral("--headless"), QStringLiteral("--data-dir"), m_dataDir.path()});
}

void PostwickProcess::stop()
{
    m_process.stop();
}

QString PostwickProcess::logPath() const
{
    return QDir(m_dataDir.path()).filePath(QStringLiteral("Logs/log.txt"));
}

bool LogFollower::waitFor(const QByteArray &text, int timeoutMsecs)
{
    // The follower keeps its read offset and any unfinished line across calls. A line already
    // checked is never checked again, and lines after a match stay buffered for the next call.
    QDeadlineTimer deadline(timeoutMsecs);
    QFile file(m_path);
    while (!deadline.hasExpired()) {
        // A log that does not exist yet is retried on each poll until it appears or time runs out.
        if (file.isOpen() || file.open(QIODevice::ReadOnly)) {
            // The file stays open during this call, but it is reopened on the next call, so the
            // position is restored from the saved offset.
            file.seek(m_offset);
            const QByteArray fresh = file.readAll();
            m_offset += fresh.size();
            m_partial += fresh;
            qsizetype end;
            while ((end = m_partial.indexOf('\n')) >= 0) {
                const QByteArray line = m_partial.left(end);
                m_partial.remove(0, end + 1);
                if (line.contains(text))
                    return true;
            }
        }
        QThread::msleep(PollMsecs);
    }
    return false;
}

} // namespace bench
