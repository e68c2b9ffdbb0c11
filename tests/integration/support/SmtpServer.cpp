/*
 * Starts an aiosmtpd server in Python on a loopback port and records what it receives. The
 * embedded script reads its settings from a JSON file, rejects listed recipients with 550, and can
 * offer STARTTLS and logins. It writes each message as numbered .eml and .json files and logs each
 * auth mechanism tried to auth.txt. It blocks SIGTERM and SIGINT and waits for one of them, so
 * ScopedProcess::stop() ends it in order. The constructor finds a suitable Python, writes the
 * script and retries on a new port when the bind loses a race. messages() and authAttempts() read
 * the recorded files back.
 */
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

// Three attempts allow up to two port races before the constructor fails.
constexpr int MaxStartAttempts = 3;
constexpr int ModuleCheckMsecs = 20000;

// The server script: server.py SETTINGS.json. Each message becomes N.eml (its bytes) and
// N.json (its envelope and login), renamed into place only when written whole.
const char ServerScript[] = R"(import json
import os
import signal
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Recorder:
    def __init__(self, folder, refused):
        self.folder = folder
        self.refused = set(refused)
        self.count = 0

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
            login = session.auth_data.login.decode() if session.authenticated else ''
            json.dump({'from': envelope.mail_from, 'to': envelope.rcpt_tos, 'login': login}, record)
        os.rename(base + '.eml.part', base + '.eml')
        os.rename(base + '.json.part', base + '.json')
        return '250 OK queued as %d' % self.count


def authenticator_for(logins, folder):
    def authenticate(server, session, envelope, mechanism, auth_data):
        with open(os.path.join(folder, 'auth.txt'), 'a') as attempts:
            attempts.write(mechanism + '\n')
        if isinstance(auth_data, LoginPassword):
            login, password = auth_data.login.decode(), auth_data.password.decode()
            if logins.get(login) == password:
                return AuthResult(success=True, auth_data=auth_data)
        return AuthResult(success=False, handled=False)
    return authenticate


def main():
    with open(sys.argv[1]) as file:
        settings = json.load(file)
    options = {}
    if settings['certificate']:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(settings['certificate'], settings['key'])
        options.update(tls_context=context, require_starttls=settings['requireStartTls'])
    if settings['logins']:
        options.update(authenticator=authenticator_for(settings['logins'], settings['folder']),
                       auth_require_tls=bool(settings['certificate']))
    controller = Controller(Recorder(settings['folder'], settings['refused']), hostname=settings['host'],
                            port=settings['port'], **options)
    controller.start()
    signal.sigwait({signal.SIGTERM, signal.SIGINT})
    controller.stop()


signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGTERM, signal.SIGINT})
main()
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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
}

bool hasAiosmtpd(const QString &python)
{
    QProcess check;
    check.start(python, {QStringLiteral("-c"), QStringLiteral("import aiosmtpd")});
    // A timeout, a crash or a nonzero exit of "import aiosmtpd" all count as not having the
    // module.
    return check.waitForFinished(ModuleCheckMsecs) && check.exitStatus() == QProcess::NormalExit
        && check.exitCode() == 0;
}

// The first Python that has aiosmtpd: the one in PATH, or the system's, which is where the
// Debian package installs it when PATH leads to another Python.
QString pythonWithAiosmtpd()
{
    // findProgram can return an empty path, which the loop below skips; when PATH already leads to
    // /usr/bin/python3, that Python is checked twice.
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
    // A QTemporaryDir that could not be created would leave every later path invalid, so the
    // constructor stops here.
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_dir.errorString()));
    const QString python = pythonWithAiosmtpd();
    writeFile(path(QStringLiteral("server.py")), QByteArray(ServerScript));
    if (!QDir(m_dir.path()).mkpath(QStringLiteral("mail")))
        fail(QStringLiteral("cannot create %1").arg(path(QStringLiteral("mail"))));
    // Each attempt chooses a new port and rewrites settings.json. Only the bind error leads to a
    // retry, and any other failure ends at once with the exit description, the allowed time and
    // the log.
    for (int attempt = 1; attempt <= MaxStartAttempts; ++attempt) {
        if (startOnFreePort(python, options))
            return;
        // start() truncates the output files, so the report holds only the latest attempt's
        // output.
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
    QJsonObject logins;
    // The logins become a JSON object keyed by login, so a login listed twice keeps only its last
    // password.
    for (const auto &[login, password] : options.logins)
        logins.insert(login, password);
    // The keys match what the script reads. An empty certificate path leaves TLS off, and logins
    // turn on authentication, which requires TLS only when a certificate is given.
    const QJsonObject settings{{QStringLiteral("host"), LoopbackHost},
                               {QStringLiteral("port"), m_port},
                               {QStringLiteral("folder"), path(QStringLiteral("mail"))},
                               {QStringLiteral("refused"), QJsonArray::fromStringList(options.refusedRecipients)},
                               {QStringLiteral("certificate"), options.tlsCertificateFile},
                               {QStringLiteral("key"), options.tlsKeyFile},
                               {QStringLiteral("requireStartTls"), options.requireStartTls},
                               {QStringLiteral("logins"), logins}};
    writeFile(path(QStringLiteral("settings.json")), QJsonDocument(settings).toJson());
    // The working folder is the temporary folder, so the server's relative files stay inside it,
    // and passing the settings file as argv[1] is what main() expects.
    m_process.start(python, {path(QStringLiteral("server.py")), path(QStringLiteral("settings.json"))}, m_dir.path());
    // Waiting stops early when the Python process has exited, for example after a failed bind, so
    // its log can be checked without waiting for the full time-out.
    if (waitForGreeting(m_port, "220", options.startTimeoutMsecs, [this] { return m_process.isRunning(); }))
        return true;
    // A server that never greeted is stopped before the caller retries or fails, so no stray
    // process holds the port.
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
    // Only finished records match, since the .json file is renamed last and a ".json.part" file
    // does not match "*.json". Name order equals delivery order because the numbers are padded to
    // six digits.
    for (const QString &name : mail.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
        // chopped(5) removes ".json", giving the shared base such as "000001".
        const QString base = mail.filePath(name.chopped(5));
        const QJsonObject envelope = QJsonDocument::fromJson(readFile(base + QStringLiteral(".json"))).object();
        Message message;
        message.sender = envelope.value(QStringLiteral("from")).toString();
        for (const QJsonValue &recipient : envelope.value(QStringLiteral("to")).toArray())
            message.recipients.append(recipient.toString());
        message.content = readFile(base + QStringLiteral(".eml"));
        // The script records an empty login when the session was not authenticated.
        message.login = envelope.value(QStringLiteral("login")).toString();
        messages.append(message);
    }
    return messages;
}

QStringList SmtpServer::authAttempts() const
{
    // The script creates auth.txt on the first attempt, so a missing file means no client has
    // tried to log in yet.
    QFile attempts(path(QStringLiteral("mail/auth.txt")));
    if (!attempts.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(attempts.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString SmtpServer::log() const
{
    // Standard output comes first, then standard error, both taken from the files of the latest
    // start.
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
