/*
 * Starts the Python OAuth test server and queries it. The constructor picks a free loopback port,
 * launches the script with that port and a temporary folder, and waits until the script prints
 * "listening"; a port lost to another process is retried. After startup, the folder is the only
 * channel between test and script: setMode() writes mode.json, and requests() reads the
 * requests.jsonl records the script appends. The process is stopped when the object goes.
 */
#include "AuthorizationServer.h"

#include "ServerSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <QThread>

#include <stdexcept>

namespace testsupport {

namespace {

// Up to 3 start attempts, each waiting up to 20000 ms and polling output every 20 ms.
constexpr int MaxStartAttempts = 3;
constexpr int StartTimeoutMsecs = 20000;
constexpr int StartPollMsecs = 20;
const QString Script = QStringLiteral(SORVEX_TEST_SUPPORT_DIR "/authorization_server.py");

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

AuthorizationServer::AuthorizationServer()
{
    // Checked before anything else because the folder's path is one of the script's arguments.
    if (!m_dir.isValid())
        fail(QStringLiteral("cannot create a temporary folder: %1").arg(m_dir.errorString()));
    const QString python = requireProgram(QStringLiteral("python3"));
    for (int attempt = 1; attempt <= MaxStartAttempts; ++attempt) {
        if (startOnFreePort(python))
            return;
        // Another process took the port between our probe and the server's bind: try another.
        if (!log().contains(QStringLiteral("Address already in use")) || attempt == MaxStartAttempts)
            fail(QStringLiteral("the authorization server did not start (%1):\n%2").arg(m_process.exitDescription(), log()));
    }
}

AuthorizationServer::~AuthorizationServer()
{
    m_process.stop();
}

bool AuthorizationServer::startOnFreePort(const QString &python)
{
    // Only a probe: the port is free now but not reserved, hence the retry in the constructor.
    m_port = freeLoopbackPort();
    m_process.start(python, {Script, QString::number(m_port), m_dir.path()});
    const QDeadlineTimer deadline(StartTimeoutMsecs);
    // The loop also ends when the script exits, for example on a bind error, so a lost port does
    // not cost the full 20 s.
    while (!deadline.hasExpired() && m_process.isRunning()) {
        if (m_process.standardOutput().contains("listening"))
            return true;
        QThread::msleep(StartPollMsecs);
    }
    // Stopped before returning false so that a hung script holds no port during the next attempt.
    m_process.stop();
    return false;
}

QUrl AuthorizationServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(LoopbackHost).arg(m_port).arg(path));
}

void AuthorizationServer::setMode(const QJsonObject &mode)
{
    // QSaveFile writes to a temporary file and renames it on commit, so the script never reads a
    // half-written mode.json.
    QSaveFile file(m_dir.filePath(QStringLiteral("mode.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(mode).toJson()) < 0 || !file.commit())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

QList<AuthorizationServer::Request> AuthorizationServer::requests() const
{
    QList<Request> requests;
    QFile file(m_dir.filePath(QStringLiteral("requests.jsonl")));
    // No file yet means no request has been recorded, so the result is an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    // One JSON object per line. The empty piece after the last newline, and any line that does not
    // parse as an object, yield an empty object and are skipped.
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.isEmpty())
            continue;
        Request request{record.value(QStringLiteral("path")).toString(), {}};
        const QJsonObject params = record.value(QStringLiteral("params")).toObject();
        // Values go through toString(), so a non-string JSON value becomes an empty string.
        for (auto it = params.begin(); it != params.end(); ++it)
            request.params.insert(it.key(), it.value().toString());
        requests.append(request);
    }
    return requests;
}

QList<AuthorizationServer::Request> AuthorizationServer::requests(const QString &path) const
{
    QList<Request> matching;
    // Rereads and filters the whole file on each call.
    for (const Request &request : requests()) {
        if (request.path == path)
            matching.append(request);
    }
    return matching;
}

QString AuthorizationServer::log() const
{
    // All of stdout comes first, then all of stderr; the two are not interleaved.
    return QString::fromLocal8Bit(m_process.standardOutput() + m_process.standardError());
}

} // namespace testsupport
