// The headless proxy killed (SIGKILL) again and again in the middle of collecting a few
// hundred messages from Dovecot: after every kill each message is either still on the
// server or whole in the local mailbox, and none is stored twice.
#include "CrashMail.h"
#include "integration/support/DovecotServer.h"
#include "integration/support/QtPrinters.h"
#include "integration/support/ScopedProcess.h"
#include "integration/support/ServerSupport.h"

#include "filter/FilterTables.h"
#include "proxy/CollectorSession.h"
#include "platform/net/Pop3Client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <iostream>
#include <memory>

#include <sys/types.h>

using testsupport::DovecotServer;
using testsupport::ScopedProcess;
using crashmail::makeMessage;
using crashmail::messageId;

namespace {

const QString RemoteLogin = QStringLiteral("crash.remote");
const QString RemotePassword = QStringLiteral("crash pass");
const QString MailBoxName = QStringLiteral("alice");

constexpr int BatchSize = 300;
constexpr int Kills = 40;
// From before the first connection to past the end of a run over one batch.
constexpr int KillAfterMinMs = 20;
constexpr int KillAfterMaxMs = 700;
constexpr int CommandWaitMs = 30000;
constexpr int FinalRunWaitMs = 120000;

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(20);
    }
    return true;
}

class CollectorCrashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo(QStringLiteral(POSTWICK_PROGRAM)).isExecutable())
            GTEST_SKIP() << "the proxy program " << POSTWICK_PROGRAM << " is not built";
        ASSERT_TRUE(m_dir.isValid() && QDir().mkpath(dataDir()));
        // The proxy's key for stored passwords goes into the test's folder, not the user's.
        m_savedConfigHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        m_dovecot = std::make_unique<DovecotServer>(DovecotServer::Options{{{RemoteLogin, RemotePassword}}});
        writeFilters();
        writeSettings();
        postwick({QStringLiteral("users"), QStringLiteral("add"), MailBoxName, QStringLiteral("--folder"), folder()},
                 "local pass");
        postwick({QStringLiteral("entries"), QStringLiteral("add"), MailBoxName, QStringLiteral("--server"),
                  m_dovecot->host(), QStringLiteral("--port"), QString::number(m_dovecot->pop3Port()),
                  QStringLiteral("--login"), RemoteLogin},
                 RemotePassword.toUtf8());
    }

    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_savedConfigHome); }

    QString dataDir() const { return m_dir.filePath(QStringLiteral("data")); }
    QString folder() const { return dataDir() + QStringLiteral("/MailDB/") + MailBoxName; }

    void writeFilters() const
    {
        filter::FilterTables desktop(dataDir(), filter::Program::Desktop, filter::WriteMode::Immediate);
        desktop.open();
        desktop.blackList.append({{QStringLiteral("name"), QStringLiteral("spammer@example.com")}});
        desktop.post(desktop.blackList);
    }

    void writeSettings() const
    {
        QFile ini(QDir(dataDir()).filePath(QStringLiteral("vazudid.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[POP3]\r\nInterface=127.0.0.1\r\nPort=" + QByteArray::number(testsupport::freeLoopbackPort())
                  + "\r\n[MultiPOP]\r\nInterval=0\r\nTimeout=30\r\n");
    }

    // One command of the proxy's command line, the password on standard input.
    void postwick(const QStringList &command, const QByteArray &password) const
    {
        QProcess process;
        process.start(QStringLiteral(POSTWICK_PROGRAM), QStringList{QStringLiteral("--data-dir"), dataDir()} + command);
        ASSERT_TRUE(process.waitForStarted(CommandWaitMs));
        process.write(password + "\n");
        process.closeWriteChannel();
        ASSERT_TRUE(process.waitForFinished(CommandWaitMs));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    std::unique_ptr<ScopedProcess> startProxy() const
    {
        auto proxy = std::make_unique<ScopedProcess>();
        proxy->start(QStringLiteral(POSTWICK_PROGRAM), {QStringLiteral("--data-dir"), dataDir(), QStringLiteral("--headless")});
        return proxy;
    }

    // The message files of the mailbox by message id, each with its contents.
    QMultiHash<QByteArray, QByteArray> storedMessages() const
    {
        QMultiHash<QByteArray, QByteArray> stored;
        const QDir box(folder());
        for (const QString &name : box.entryList({QStringLiteral("*.msg")}, QDir::Files)) {
            QFile file(box.filePath(name));
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            stored.insert(messageId(bytes), bytes);
        }
        return stored;
    }

    // Every accepted message is whole in the mailbox or on the server; no rejected one is
    // stored. Answers the number of extra copies. The mailbox is read before the server:
    // a deletion the server carries out meanwhile is of a message already stored.
    int checkNothingLost(const QHash<QByteArray, QByteArray> &accepted, const QSet<QByteArray> &rejected) const
    {
        const QMultiHash<QByteArray, QByteArray> stored = storedMessages();
        QSet<QByteArray> onServer;
        for (const QByteArray &message : m_dovecot->messages(RemoteLogin))
            onServer.insert(messageId(message));
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            EXPECT_FALSE(rejected.contains(it.key())) << "rejected message stored: " << it.key().toStdString();
            EXPECT_EQ(it.value(), accepted.value(it.key())) << "message " << it.key().toStdString() << " not whole";
        }
        for (auto it = accepted.cbegin(); it != accepted.cend(); ++it)
            EXPECT_TRUE(stored.contains(it.key()) || onServer.contains(it.key()))
                << "message " << it.key().toStdString() << " lost";
        return int(stored.size() - QSet<QByteArray>(stored.keyBegin(), stored.keyEnd()).size());
    }

    // Each message as POP3 RETR sends it, dot-stuffing kept, by message id.
    QHash<QByteArray, QByteArray> retrieveAll() const
    {
        net::Pop3Client client;
        client.connectToServer(m_dovecot->host(), m_dovecot->pop3Port());
        client.login(RemoteLogin, RemotePassword);
        QHash<QByteArray, QByteArray> messages;
        const qint64 count = client.stat().count;
        for (int number = 1; number <= count; ++number) {
            QByteArray message;
            for (const QByteArray &line : client.retr(number, net::DotStuffing::Keep))
                message += line + "\r\n";
            messages.insert(messageId(message), message);
        }
        client.quit();
        return messages;
    }

    // The spool files in the mailbox folder: a kill in a window leaves some behind.
    int spoolFiles() const
    {
        static const QRegularExpression spool(QStringLiteral("^\\.mf.*\\.tmp$"));
        return int(QDir(folder()).entryList(QDir::Files | QDir::Hidden).filter(spool).size());
    }

    QTemporaryDir m_dir;
    QByteArray m_savedConfigHome;
    std::unique_ptr<DovecotServer> m_dovecot;
};

TEST_F(CollectorCrashTest, KilledAtRandomPointsNoMessageIsLostOrStoredTwice)
{
    QHash<QByteArray, QByteArray> accepted;
    QSet<QByteArray> rejected;
    int added = 0;
    // Fills the emptied server again, so that every kill falls into a run with work to do.
    auto addBatch = [&] {
        for (int i = 0; i < BatchSize; ++i) {
            const QByteArray message = makeMessage(++added);
            m_dovecot->addMessage(RemoteLogin, message);
            if (crashmail::isRejected(added))
                rejected.insert(messageId(message));
        }
        const QHash<QByteArray, QByteArray> batch = retrieveAll();
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            if (!rejected.contains(it.key()))
                accepted.insert(it.key(), it.value());
        }
    };

    const quint32 seed = QRandomGenerator::system()->generate();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    int copies = 0;
    int killsDuringARun = 0;
    int spoolsLeft = 0;
    for (int kill = 1; kill <= Kills; ++kill) {
        if (m_dovecot->messageCount(RemoteLogin) == 0)
            addBatch();
        const std::unique_ptr<ScopedProcess> proxy = startProxy();
        QThread::msleep(random.bounded(KillAfterMinMs, KillAfterMaxMs));
        ASSERT_EQ(::kill(pid_t(proxy->processId()), SIGKILL), 0);
        ASSERT_TRUE(waitUntil([&] { return !proxy->isRunning(); }, CommandWaitMs));
        copies = checkNothingLost(accepted, rejected);
        killsDuringARun += m_dovecot->messageCount(RemoteLogin) > 0 ? 1 : 0;
        spoolsLeft += spoolFiles();
        if (HasFailure())
            FAIL() << "after kill " << kill;
    }

    const std::unique_ptr<ScopedProcess> proxy = startProxy();
    EXPECT_TRUE(waitUntil([&] { return m_dovecot->messageCount(RemoteLogin) == 0; }, FinalRunWaitMs))
        << proxy->standardError().right(2000).toStdString();
    proxy->stop();
    copies = checkNothingLost(accepted, rejected);
    const QMultiHash<QByteArray, QByteArray> stored = storedMessages();
    EXPECT_EQ(QSet<QByteArray>(stored.keyBegin(), stored.keyEnd()).size(), accepted.size());
    // A kill among the names of a window leaves their ids pending in the record, and the
    // next run takes the named files that are there for stored: nothing is stored twice.
    EXPECT_EQ(copies, 0);
    EXPECT_EQ(spoolFiles(), 0) << "the spool files the kills left are swept when a proxy starts";
    std::cout << "[          ] " << added << " messages, " << Kills << " kills (" << killsDuringARun
              << " with mail left on the server), " << copies << " messages stored twice, " << spoolsLeft
              << " spool files found after the kills" << std::endl;
}

} // namespace
