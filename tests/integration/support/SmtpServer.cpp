#include "SmtpServer.h"

#include "ServerSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <stdexcept>

namespace testsupport {

namespace {

constexpr int MaxStartAttempts = 3;
constexpr int ModuleCheckMsecs = 20000;

// The handler aiosmtpd loads (-c recorder.Recorder FOLDER REFUSED...). Each message becomes
// N.eml (its bytes) and N.json (its envelope), renamed into place only when written whole.
const char RecorderModule[] = R"(import json
import os


class Recorder:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = set(refused)
        self.count = 0

    @classmethod
    def from_cli(cls, parser, *args):
        return cls(args[0], args[1:])

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.refused:
            return '550 5.1.1 <%s>: user unknown' % address
        envelope.rcpt_tos.append(address)
        return '250 OK'

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, '%06d' % self.count)
        with open(base + '.eml.part', 'wb') as content:
            content.write(envelope.original_content)
        with open(base + '.json.part', 'w') as record:
            json.dump({'from': envelope.mail_from, 'to': envelope.rcpt_tos}, record)
        os.rename(base + '.eml.part', base + '.eml')
        os.rename(base + '.json.part', base + '.json')
        return '250 OK queued as %d' % self.count
)";

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(path));
    return file.readAll();
}

bool hasAiosmtpd(const QString &python)
{
    QProcess check;
    check.start(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    return check.waitForFinished(ModuleCheckMsecs) && check.exitStatus() == QProcess::NormalExit
        && check.exitCode() == 0;
}

// The first Python that has aiosmtpd: the one in PATH, or the system's, which is where the
// Debian package installs it when PATH leads to another Python.
QString pythonWithAiosmtpd()
{
    const QStringList candidates{findProgram(QStringLiteral("python3")), QStringLiteral("/usr/bin/python3")};
    for (const QString &python : candidates) {
        if (!python.isEmpty() && QFile::exists(python) && hasAiosmtpd(python))
            return python;
    }
    fail(QStringLiteral("no python3 with the module aiosmtpd was found (tried %1); install the package "
                        "python3-aiosmtpd (see scripts/packages.txt)")
             .arg(candidates.join(QStringLiteral(", "))));
}

} // namespace

SmtpServer::SmtpServer(const Options &options)
{
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_dir.errorString()));
    const QString python = pythonWithAiosmtpd();
    QFile module(path(QStringLiteral("recorder.py")));
    if (!module.open(QIODevice::WriteOnly) || module.write(RecorderModule) != qint64(sizeof RecorderModule - 1))
        fail(QStringLiteral("cannot write %1").arg(module.fileName()));
    module.close();
    if (!QDir(m_dir.path()).mkpath(QStringLiteral("mail")))
        fail(QStringLiteral("cannot create %1").arg(path(QStringLiteral("mail"))));
    for (int attempt = 1; attempt <= MaxStartAttempts; ++attempt) {
        if (startOnFreePort(python, options))
            return;
        const QString report = log();
        // Another process took the port between our probe and the server's bind: try another.
        if (!report.contains(QStringLiteral("Address already in use")) || attempt == MaxStartAttempts)
            fail(QStringLiteral("aiosmtpd did not start (%1, %2 ms allowed):\n%3")
                     .arg(m_process.exitDescription())
                     .arg(options.startTimeoutMsecs)
                     .arg(report));
    }
}

SmtpServer::~SmtpServer()
{
    stop();
}

bool SmtpServer::startOnFreePort(const QString &python, const Options &options)
{
    m_port = freeLoopbackPort();
    // -n: no switch to the user nobody; python -m runs in the folder that holds the handler.
    m_process.start(python,
                    QStringList{QStringLiteral("-m"), QStringLiteral("aiosmtpd"), QStringLiteral("-n"),
                                QStringLiteral("-l"), QStringLiteral("%1:%2").arg(LoopbackHost).arg(m_port),
                                QStringLiteral("-c"), QStringLiteral("recorder.Recorder"), path(QStringLiteral("mail"))}
                        + options.refusedRecipients,
                    m_dir.path());
    if (waitForGreeting(m_port, "220", options.startTimeoutMsecs, [this] { return m_process.isRunning(); }))
        return true;
    m_process.stop();
    return false;
}

QString SmtpServer::host() const
{
    return LoopbackHost;
}

QList<SmtpServer::Message> SmtpServer::messages() const
{
    QList<Message> messages;
    const QDir mail(path(QStringLiteral("mail")));
    for (const QString &name : mail.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        const QString base = mail.filePath(name.chopped(5));
        const QJsonObject envelope = QJsonDocument::fromJson(readFile(base + QStringLiteral(".json"))).object();
        Message message;
        message.sender = envelope.value(QStringLiteral("from")).toString();
        for (const QJsonValue &recipient : envelope.value(QStringLiteral("to")).toArray())
            message.recipients.append(recipient.toString());
        message.content = readFile(base + QStringLiteral(".eml"));
        messages.append(message);
    }
    return messages;
}

QString SmtpServer::log() const
{
    return QString::fromLocal8Bit(m_process.standardOutput() + m_process.standardError());
}

void SmtpServer::stop()
{
    m_process.stop();
}

QString SmtpServer::path(const QString &name) const
{
    return m_dir.filePath(name);
}

} // namespace testsupport
