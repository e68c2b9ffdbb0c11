#include "platform/secrets/Secrets.h"
#include "proxy/ProxyData.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

std::ostream &operator<<(std::ostream &os, const Result &r)
{
    return os << "exit " << r.exitCode << "\nstdout: " << r.out.toStdString() << "\nstderr: " << r.err.toStdString();
}

class PostwickCommands : public ::testing::Test {
protected:
    QString dataDir() const { return temp.filePath(QStringLiteral("data")); }

    Result run(const QStringList &arguments, const QByteArray &input = {}) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), temp.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("xdg-data")));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(POSTWICK_EXE), QStringList{QStringLiteral("--data-dir"), dataDir()} + arguments);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(30000);
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    QByteArray usersFile() const
    {
        QFile file(QDir(dataDir()).filePath(QStringLiteral("users.mfd")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir temp;
};

TEST_F(PostwickCommands, UsersAndEntriesAreAddedListedAndRemoved)
{
    Result r = run({"users", "add", "ann", "--full-name", "Ann Lee Smith"}, "s3cret pass\n");
    ASSERT_EQ(r.exitCode, 0) << r;
    const QString folder = QDir(dataDir()).filePath(QStringLiteral("MailDB/ann/"));
    EXPECT_TRUE(QDir(folder).exists());

    r = run({"entries", "add", "ANN", "--server", "127.0.0.1", "--port", "1100", "--login", "bob"}, "remote pw\n");
    ASSERT_EQ(r.exitCode, 0) << r;

    r = run({"users", "list"});
    EXPECT_EQ(r.out, QStringLiteral("ann\tAnn Lee Smith\t%1\t1 entry\n").arg(folder)) << r;
    r = run({"entries", "list", "ann"});
    EXPECT_EQ(r.out, "127.0.0.1\t1100\tbob\tLAN\tenabled\n") << r;

    // Neither password is stored in the clear.
    const QByteArray stored = usersFile();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("remote pw"));

    r = run({"users", "remove", "ann"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(run({"users", "list"}).out, "");
}

TEST_F(PostwickCommands, BadCommandsChangeNothing)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    const QByteArray before = usersFile();

    struct Case {
        const char *name;
        QStringList arguments;
        const char *message; // a part of the one stderr line
    } cases[] = {
        {"mailbox in use", {"users", "add", " Ann "}, "already in use"},
        {"slash in the name", {"users", "add", "a/b"}, "invalid characters"},
        {"empty name", {"users", "add", "  "}, "empty"},
        {"unknown mailbox", {"entries", "add", "ghost", "--server", "h", "--login", "l"}, "no mailbox ghost"},
        {"no server", {"entries", "add", "ann", "--login", "l"}, "--server is required"},
        {"port out of range", {"entries", "add", "ann", "--server", "h", "--login", "l", "--port", "0"}, "--port"},
        {"unknown connection", {"entries", "add", "ann", "--server", "h", "--login", "l", "--connection", "Dial"},
         "no connection Dial"},
        {"remove unknown", {"users", "remove", "bob"}, "no mailbox bob"},
        {"unknown command", {"users", "rename", "ann"}, "unknown command"},
        {"unknown option", {"users", "add", "x", "--colour", "red"}, "unknown option --colour"},
        {"option for another command", {"users", "list", "--server", "h"}, "takes no option"},
        {"missing operand", {"entries", "list"}, "usage:"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.arguments, "pw\n");
        EXPECT_EQ(r.exitCode, 2) << r;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r;
        EXPECT_TRUE(r.err.startsWith("postwick: ")) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
        EXPECT_EQ(usersFile(), before);
    }
}

// What `postwick users add` writes while the proxy's account editor is open stays after the
// editor's OK.
TEST_F(PostwickCommands, UserAddedWhileTheProxyEditsAnotherSurvivesItsSave)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    secrets::setKeyFile(temp.filePath(QStringLiteral("config/sorvex/secret.key")));
    proxy::ProxyData running(dataDir());
    running.load();

    const Result added = run({"users", "add", "bob", "--full-name", "Bob"}, "pw\n");
    ASSERT_EQ(added.exitCode, 0) << added;
    running.users.FindUser(QStringLiteral("ann"))->FullName = QStringLiteral("Ann Edited");
    running.saveUsers();

    const Result listed = run({"users", "list"});
    EXPECT_TRUE(listed.out.contains(QStringLiteral("ann\tAnn Edited\t"))) << listed;
    EXPECT_TRUE(listed.out.contains(QStringLiteral("bob\tBob\t"))) << listed;
}

// Mail, tables, logs and keys are the user's alone, whatever the umask says.
TEST_F(PostwickCommands, DataFolderAndEverythingInItArePrivate)
{
    QTcpServer occupier; // the headless run below stops at once, after starting its log
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    QFile ini(QDir(dataDir()).filePath(QStringLiteral("vazudid.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[POP3]\nPort=%1\n").arg(occupier.serverPort()).toUtf8());
    ini.close();
    EXPECT_EQ(run({"--headless"}).exitCode, 1);

    const QStringList paths = {
        dataDir(),
        QDir(dataDir()).filePath(QStringLiteral("users.mfd")),
        QDir(dataDir()).filePath(QStringLiteral("MailDB")),
        QDir(dataDir()).filePath(QStringLiteral("MailDB/ann")),
        QDir(dataDir()).filePath(QStringLiteral("Logs")),
        QDir(dataDir()).filePath(QStringLiteral("Logs/log.txt")),
        QDir(dataDir()).filePath(QStringLiteral("Logs/Index.dat")),
        temp.filePath(QStringLiteral("config/sorvex")),
        temp.filePath(QStringLiteral("config/sorvex/secret.key")),
    };
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        EXPECT_TRUE(info.exists()) << path.toStdString();
        EXPECT_EQ(info.permissions() & others, QFileDevice::Permissions()) << path.toStdString();
    }
    const QStringList tables = QDir(dataDir()).entryList({QStringLiteral("*.dat"), QStringLiteral("*.mfd")}, QDir::Files);
    EXPECT_FALSE(tables.isEmpty());
    for (const QString &name : tables)
        EXPECT_EQ(QFileInfo(QDir(dataDir()).filePath(name)).permissions() & others, QFileDevice::Permissions())
            << name.toStdString();
}

TEST_F(PostwickCommands, HeadlessNamesTheAddressItCannotBind)
{
    QTcpServer occupier;
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    QDir().mkpath(dataDir());
    QFile ini(QDir(dataDir()).filePath(QStringLiteral("vazudid.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[POP3]\r\nInterface=127.0.0.1\r\nPort=%1\r\n").arg(occupier.serverPort()).toUtf8());
    ini.close();

    const Result r = run({"--headless"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("127.0.0.1:%1").arg(occupier.serverPort()))) << r;
    // and how to mend it
    EXPECT_TRUE(r.err.contains(QStringLiteral("choose another port"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("Port in [POP3] of %1/vazudid.ini").arg(dataDir()))) << r;
    EXPECT_EQ(r.err.count(QStringLiteral("postwick: ")), 1) << r;
}

} // namespace
