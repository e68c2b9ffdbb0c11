/*
 * Runs the built program as a child process with chosen arguments and standard input, then checks
 * its exit status, standard output, standard error and the files it leaves behind. The
 * PostwickCommands fixture owns a fresh temporary folder and, through XDG_CONFIG_HOME,
 * XDG_DATA_HOME and --data-dir, points each run's configuration and data into it, so the key and
 * tables of one test do not reach the next. Most tests snapshot users.mfd before a refused command
 * and compare it after, to show nothing was written. Other tests read the stored records
 * in-process through proxy::ProxyData, or walk the file's bytes to damage it at known offsets.
 * Parameterized suites reuse the fixture for connection options, unusable data folders and damaged
 * user files.
 */
#include "platform/secrets/Secrets.h"
#include "platform/tlsmemory/TlsMemory.h"
#include "proxy/ProxyData.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Outcome of one child run, streamed into failure messages by the operator below.
struct Result {
    // Stays -1 when the child did not end with a normal exit, so it never equals the 0, 1 or 2 the
    // tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// GoogleTest prints this after each failing expectation that ends in `<< r`, so a failure shows
// the exit status and both streams of the run that caused it.
std::ostream &operator<<(std::ostream &os, const Result &r)
{
    return os << "exit " << r.exitCode << "\nstdout: " << r.out.toStdString() << "\nstderr: " << r.err.toStdString();
}

// Every test gets its own QTemporaryDir, removed with the fixture, holding the data folder "data",
// the configuration folder "config" and the XDG data folder "xdg-data".
class PostwickCommands : public ::testing::Test {
protected:
    // Only a path: nothing creates the folder here, the program makes it on first use, or
    // writeDataFile does.
    QString dataDir() const { return temp.filePath(QStringLiteral("data")); }

    // Example: run({"users", "list"}) starts the program as `--data-dir <temp>/data users list`,
    // with an empty standard input unless input is given.
    Result run(const QStringList &arguments, const QByteArray &input = {}) const
    {
        return runBare(QStringList{QStringLiteral("--data-dir"), dataDir()} + arguments, input);
    }

    // Runs postwick with exactly these arguments; `program` runs it through another one
    // first (setpriv, to take away root's right to write everywhere).
    Result runBare(const QStringList &arguments, const QByteArray &input = {}, const QStringList &program = {}) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // configDir is read at every run rather than fixed at construction, so a test may point it
        // somewhere else before running, as UserAddFailingHalfWayLeavesNothingBehind does.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir);
        env.insert(QStringLiteral("XDG_DATA_HOME"), temp.filePath(QStringLiteral("xdg-data")));
        process.setProcessEnvironment(env);
        // With a non-empty `program` its first element is what gets started and the executable
        // becomes one of its arguments, e.g. `setpriv --reuid=nobody ... <exe> --data-dir ...`.
        const QStringList command = program + QStringList{QStringLiteral(POSTWICK_EXE)} + arguments;
        process.start(command.first(), command.mid(1));
        // The input is written and the channel closed right away, so a child that reads a password
        // from standard input sees end of file after it; an empty input therefore means "no
        // password given".
        process.write(input);
        process.closeWriteChannel();
        // The return value is ignored: after at most 30 seconds whatever status and output exist
        // are taken as the result.
        process.waitForFinished(30000);
        // A crash maps to -1; the exit code of a crashed process carries no meaning.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    // Writes a file of the data folder (made when missing), replacing what it held.
    void writeDataFile(const QString &name, const QByteArray &bytes) const
    {
        // Making the parent of the target also makes the data folder itself and any subfolder the
        // name carries, such as Logs for a name under Logs.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QDir(dataDir()).filePath(name)).path()));
        QFile file(QDir(dataDir()).filePath(name));
        // Truncate makes a shorter damaged copy replace a longer file completely instead of
        // leaving the old tail after it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // An ASSERT inside a helper only returns from the helper; the calling test keeps running,
        // and GoogleTest still records the failure.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The proxy's POP3 port taken by `occupier`, so that a headless run stops at once,
    // after its first log records.
    void proxyPortTaken(const QTcpServer &occupier) const
    {
        // Only the port is set, to the one `occupier` already listens on, so the proxy cannot bind
        // it; the tests that use this then expect exit code 1 after the log and the data folder
        // are set up.
        writeDataFile(QStringLiteral("vazudid.ini"),
                      QStringLiteral("[POP3]\nPort=%1\n").arg(occupier.serverPort()).toUtf8());
    }

    // Returns an empty array when users.mfd cannot be opened, e.g. before any user exists, so
    // tests can compare "no file" like any other content.
    QByteArray usersFile() const
    {
        QFile file(QDir(dataDir()).filePath(QStringLiteral("users.mfd")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Declared before configDir so it is constructed first: configDir's initializer calls
    // temp.filePath.
    QTemporaryDir temp;
    QString configDir = temp.filePath(QStringLiteral("config"));
};

TEST_F(PostwickCommands, UsersAndEntriesAreAddedListedAndRemoved)
{
    // The password comes on standard input, ended by a newline, which is not taken as part of it.
    Result r = run({"users", "add", "ann", "--full-name", "Ann Lee Smith"}, "s3cret pass\n");
    ASSERT_EQ(r.exitCode, 0) << r;
    const QString folder = QDir(dataDir()).filePath(QStringLiteral("MailDB/ann/"));
    EXPECT_TRUE(QDir(folder).exists());

    // The mailbox is named in capitals here and still found, so mailbox names match without regard
    // to case.
    r = run({"entries", "add", "ANN", "--server", "127.0.0.1", "--port", "1100", "--login", "bob"}, "remote pw\n");
    ASSERT_EQ(r.exitCode, 0) << r;

    r = run({"users", "list"});
    // Columns are name, full name, mailbox folder and the number of entries.
    EXPECT_EQ(r.out, QStringLiteral("ann\tAnn Lee Smith\t%1\t1 entry\n").arg(folder)) << r;
    r = run({"entries", "list", "ann"});
    // Columns are server, port, login, connection, state, security and login method; LAN, enabled,
    // auto and password are what an entry gets when no option sets them.
    EXPECT_EQ(r.out, "127.0.0.1\t1100\tbob\tLAN\tenabled\tauto\tpassword\n") << r;

    // Neither password is stored in the clear.
    const QByteArray stored = usersFile();
    // Guards the two checks below, which would pass trivially on an empty or missing file.
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("s3cret")) << stored.toStdString();
    EXPECT_FALSE(stored.contains("remote pw"));

    r = run({"users", "remove", "ann"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // Removing a mailbox drops its record but leaves its folder, and any mail in it, on disk.
    EXPECT_TRUE(QDir(folder).exists());
    EXPECT_EQ(run({"users", "list"}).out, "");
}

// An entry is named by its mailbox, server and login; one remote account is collected once.
TEST_F(PostwickCommands, EntriesAreEditedRemovedAndNeverTwice)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    ASSERT_EQ(run({"users", "add", "bob"}, "pw\n").exitCode, 0);
    ASSERT_EQ(run({"entries", "add", "ann", "--server", "h.example", "--login", "l"}, "remote pw\n").exitCode, 0);
    // Re-lists after each step, so every check below sees the file as the last command left it.
    const auto listed = [this] { return run({"entries", "list", "ann"}).out; };

    // Each refusal names the exit code (2 for a bad command line, 1 for a command understood but
    // refused) and a part of the error text.
    struct Refusal {
        const char *name;
        QStringList arguments;
        int exitCode;
        const char *message;
    } refusals[] = {
        {"same entry in other letters", {"entries", "add", "ann", "--server", "H.Example", "--login", "l"}, 1,
         "mailbox ann collects l at H.Example:110 already"},
        {"same entry in another mailbox", {"entries", "add", "bob", "--server", "h.example", "--login", "l"}, 1,
         "mailbox ann collects l at h.example:110 already"},
        {"edit of no entry", {"entries", "edit", "ann", "--server", "h.example", "--login", "L", "--port", "995"}, 1,
         "mailbox ann has no entry of L at h.example"},
        {"remove of no entry", {"entries", "remove", "bob", "--server", "h.example", "--login", "l"}, 1,
         "mailbox bob has no entry of l at h.example"},
        {"remove without login", {"entries", "remove", "ann", "--server", "h.example"}, 2,
         "entries remove needs --login NAME"},
        {"edit to a bad port", {"entries", "edit", "ann", "--server", "h.example", "--login", "l", "--port", "0"}, 2,
         "--port must be a number from 1 to 65535"},
        {"edit to a blank server", {"entries", "edit", "ann", "--server", "h.example", "--login", "l", "--new-server",
          " "}, 2, "--new-server is blank"},
    };
    // Snapshot of the stored users, compared after every refusal to prove none of them wrote
    // anything.
    const QByteArray before = usersFile();
    for (const Refusal &c : refusals) {
        SCOPED_TRACE(c.name);
        // A password is offered to every case so that none of them fails only for lack of one.
        const Result r = run(c.arguments, "pw\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        // The messages show the identity rules: server names match without regard to case but are
        // quoted as typed, and the port in the message is the stored one (110 when none was
        // given).
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
        EXPECT_EQ(usersFile(), before);
    }

    // The entry is found by server and login; --port and --security change it, and the rest stays
    // as it was.
    Result r = run({"entries", "edit", "ann", "--server", "h.example", "--login", "l", "--port", "995", "--security",
                    "tls"});
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "changed the entry of mailbox ann: pop3://l@h.example:995\n");
    EXPECT_EQ(listed(), "h.example\t995\tl\tLAN\tenabled\ttls\tpassword\n");

    // The server is given in another case and still matches; --new-password takes the new password
    // from standard input.
    r = run({"entries", "edit", "ann", "--server", "H.EXAMPLE", "--login", "l", "--new-login", "m", "--new-password"},
            "new pw\n");
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(listed(), "h.example\t995\tm\tLAN\tenabled\ttls\tpassword\n") << "the rest stays";
    EXPECT_FALSE(usersFile().contains("new pw"));

    // l at h.example is free again; making m the same is not
    ASSERT_EQ(run({"entries", "add", "ann", "--server", "h.example", "--login", "l"}, "pw\n").exitCode, 0);
    // The entry just re-added is l at h.example:110, so turning m into l on port 110 would make a
    // second entry for the same remote account, and the edit is refused.
    r = run({"entries", "edit", "ann", "--server", "h.example", "--login", "m", "--new-login", "l", "--port", "110"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("mailbox ann collects l at h.example:110 already")) << r;

    r = run({"entries", "remove", "ann", "--server", "h.example", "--login", "m"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // The port 995 set by the first edit survived the later login change.
    EXPECT_EQ(r.out, "removed pop3://m@h.example:995 from mailbox ann\n");
    EXPECT_EQ(listed(), "h.example\t110\tl\tLAN\tenabled\tauto\tpassword\n");
}

TEST_F(PostwickCommands, BadCommandsChangeNothing)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    const QByteArray before = usersFile();

    // The first case shows that names are trimmed and compared without regard to case: " Ann "
    // clashes with the mailbox added above.
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray input;
        int exitCode;        // 2: a wrong command line; 1: understood but refused
        const char *message; // a part of the one stderr line
    } cases[] = {
        {"mailbox in use", {"users", "add", " Ann "}, "pw\n", 1, "already in use"},
        {"slash in the name", {"users", "add", "a/b"}, "pw\n", 2, "invalid characters"},
        {"empty name", {"users", "add", "  "}, "pw\n", 2, "empty"},
        {"no password on stdin", {"users", "add", "bob"}, "", 1, "the password of mailbox bob is empty"},
        {"blank password", {"users", "add", "bob"}, "   \n", 1, "the password of mailbox bob is empty"},
        {"empty remote password", {"entries", "add", "ann", "--server", "h", "--login", "l"}, "\n", 1,
         "the password of l at h is empty"},
        {"unknown mailbox", {"entries", "add", "ghost", "--server", "h", "--login", "l"}, "pw\n", 1, "no mailbox ghost"},
        {"no server", {"entries", "add", "ann", "--login", "l"}, "pw\n", 2, "entries add needs --server HOST"},
        {"blank server", {"entries", "add", "ann", "--server", " ", "--login", "l"}, "pw\n", 2, "--server is blank"},
        {"port out of range", {"entries", "add", "ann", "--server", "h", "--login", "l", "--port", "65536"}, "pw\n",
         2, "--port must be a number from 1 to 65535"},
        {"unknown connection", {"entries", "add", "ann", "--server", "h", "--login", "l", "--connection", "Dial"},
         "pw\n", 1, "no connection Dial"},
        {"remove unknown", {"users", "remove", "bob"}, "", 1, "no mailbox bob"},
        {"unknown command", {"users", "rename", "ann"}, "", 2, "unknown command \"users rename\""},
        {"unknown option", {"users", "add", "x", "--colour", "red"}, "pw\n", 2, "unknown option --colour"},
        {"option for another command", {"users", "list", "--server", "h"}, "", 2, "users list does not take --server"},
        {"missing operand", {"entries", "list"}, "", 2, "entries list needs MAILBOX (usage: postwick entries list"},
    };
    // Cases run in order on one data folder; since each is refused, none can change what the next
    // one sees.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run(c.arguments, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        // Exactly one newline: a refusal is reported as one line and nothing else.
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r;
        EXPECT_TRUE(r.err.startsWith("postwick: ")) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
        EXPECT_EQ(usersFile(), before);
    }
    // Several cases name a mailbox that does not exist yet; none of them may leave its folder
    // behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(dataDir()).filePath(QStringLiteral("MailDB/bob"))));
}

// 64 lower-case hex digits, the form the TLS case below stores when given the same digits in
// capitals with colons; the bad-fingerprint cases cut or spoil this value.
const QString Pin = QStringLiteral("9f8f60264a92a01d2fe69c38d4d41e0760795e47a187fcc9762d21e1f6ef75f2");

// One way of adding an entry: the options and standard input given, and what is expected back.
struct ConnectionCase {
    const char *name;
    QStringList options;
    QByteArray input;
    // What users.mfd then holds for the entry, and the end of its "entries list" line.
    const char *security;
    const char *fingerprint;
    const char *auth;
    const char *provider;
    // The tail of the list line after the state column: security, where a fingerprint shows only
    // as "pinned", then the login method and, for OAuth2, the provider.
    const char *listed;
};

class EntryConnectionOptions : public PostwickCommands, public ::testing::WithParamInterface<ConnectionCase> {
protected:
    // Every case needs one mailbox to add to, and an oauth2.ini that names one provider, so the
    // OAuth2 case has a provider to choose.
    void SetUp() override
    {
        ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
        QFile ini(QDir(dataDir()).filePath(QStringLiteral("oauth2.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The section is spelled "Work" while the OAuth2 case passes "work" and expects "Work"
        // stored: providers are matched without regard to case and stored as the file spells them.
        ini.write("[Work]\nAuthorizationUrl=https://login.example.org/authorize\n"
                  "TokenUrl=https://login.example.org/token\nClientId=postwick-client\nScopes=mail\n");
    }
};

TEST_P(EntryConnectionOptions, AreStoredAndListed)
{
    const ConnectionCase &c = GetParam();
    // Every case adds the same server and login, so only the options differ from case to case.
    const Result r = run(QStringList{"entries", "add", "ann", "--server", "pop.example.org", "--login", "bob"} + c.options,
                         c.input);
    ASSERT_EQ(r.exitCode, 0) << r;
    // Loads the data folder in this process to check fields that the list output does not show in
    // full, such as the fingerprint.
    proxy::ProxyData data(dataDir());
    data.load();
    // Relies on the add above having succeeded, so the mailbox and its first entry exist.
    const proxy::TAccount &entry = *data.users.FindUser(QStringLiteral("ann"))->Entries.Items(0);
    EXPECT_EQ(entry.Security, QString::fromLatin1(c.security));
    EXPECT_EQ(entry.Fingerprint, QString::fromLatin1(c.fingerprint));
    EXPECT_EQ(entry.AuthMethod, QString::fromLatin1(c.auth));
    EXPECT_EQ(entry.OAuth2Provider, QString::fromLatin1(c.provider));
    EXPECT_EQ(run({"entries", "list", "ann"}).out,
              QStringLiteral("pop.example.org\t110\tbob\tLAN\tenabled\t%1\n").arg(QString::fromLatin1(c.listed)));
}

// The cases cover the default security, each named security mode and OAuth2; the pinned case shows
// a colon-separated upper-case fingerprint stored as plain lower-case hex.
const ConnectionCase connectionCases[] = {
    {"Defaults", {}, "remote pw\n", "auto", "", "password", "", "auto\tpassword"},
    {"TlsWithUpperCaseColonPin", {"--security", "TLS", "--fingerprint", "9F:86:D0:81:88:4C:7D:65:9A:2F:EA:A0:C5:5A:D0:15:"
                                  "A3:BF:4F:1B:2B:0B:82:2C:D1:5D:6C:15:B0:F0:0A:08"},
     "remote pw\n", "tls", "9f8f60264a92a01d2fe69c38d4d41e0760795e47a187fcc9762d21e1f6ef75f2", "password", "",
     "tls pinned\tpassword"},
    {"StartTls", {"--security", "starttls"}, "remote pw\n", "starttls", "", "password", "", "starttls\tpassword"},
    {"PlainText", {"--security", "none", "--auth", "password"}, "remote pw\n", "none", "", "password", "",
     "none\tpassword"},
    // No password is asked for: with an empty standard input a password entry is refused.
    {"OAuth2NeedsNoPassword", {"--auth", "oauth2", "--oauth2-provider", "work"}, "", "auto", "", "oauth2", "Work",
     "auto\toauth2 Work"},
};

// Names the generated tests after the `name` field, which therefore must stay a valid test name.
INSTANTIATE_TEST_SUITE_P(Cases, EntryConnectionOptions, ::testing::ValuesIn(connectionCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PostwickCommands, BadConnectionOptionsChangeNothing)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    const QByteArray before = usersFile();
    // Every case adds this entry with its own options, to a mailbox holding no entries.
    const QStringList entry = {"entries", "add", "ann", "--server", "h", "--login", "l"};
    struct Case {
        const char *name;
        QStringList options;
        int exitCode;
        const char *message;
    } cases[] = {
        {"unknown security", {"--security", "ssl"}, 2, "--security must be none, starttls, tls or auto, not \"ssl\""},
        {"short fingerprint", {"--fingerprint", Pin.left(62)}, 2, "--fingerprint must be a SHA-256 fingerprint"},
        {"fingerprint not hex", {"--fingerprint", Pin.left(63) + "g"}, 2, "--fingerprint must be a SHA-256 fingerprint"},
        {"fingerprint without TLS", {"--security", "none", "--fingerprint", Pin}, 2, "--fingerprint needs TLS"},
        {"unknown auth", {"--auth", "apop"}, 2, "--auth must be password or oauth2, not \"apop\""},
        {"oauth2 without provider", {"--auth", "oauth2"}, 2, "--auth oauth2 needs --oauth2-provider NAME"},
        {"provider without oauth2", {"--oauth2-provider", "Google"}, 2, "--oauth2-provider goes with --auth oauth2"},
        {"unknown provider", {"--auth", "oauth2", "--oauth2-provider", "Yahoo"}, 1,
         "no OAuth2 provider Yahoo in oauth2.ini; known: Google, Microsoft"},
        {"provider without client id", {"--auth", "oauth2", "--oauth2-provider", "google"}, 1,
         "OAuth2 provider Google has no client id"},
        {"signin of an unknown server", {}, 1, "mailbox ann has no entry at h"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The last case is told apart by its name and runs signin instead of add, so it can share
        // the table; renaming it would quietly turn it into an add without options.
        const QStringList arguments = QByteArrayView(c.name) == "signin of an unknown server"
            ? QStringList{"entries", "signin", "ann", "--server", "h"}
            : entry + c.options;
        // A password is always offered, so a case fails only because of its options.
        const Result r = run(arguments, "pw\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r;
        EXPECT_EQ(usersFile(), before);
    }
}

TEST_F(PostwickCommands, SignInRefusesAPasswordEntryAndAnAmbiguousServer)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    // Two entries on the same server, differing only by login.
    for (const char *login : {"bob", "carol"})
        ASSERT_EQ(run({"entries", "add", "ann", "--server", "h", "--login", login}, "pw\n").exitCode, 0);
    // "H" matches both entries regardless of case, so without --login the command line is
    // ambiguous: exit code 2.
    Result r = run({"entries", "signin", "ann", "--server", "H"});
    EXPECT_EQ(r.exitCode, 2) << r;
    EXPECT_TRUE(r.err.contains("mailbox ann has 2 entries at H: name one with --login")) << r;
    // With --login one entry is found, but it logs in with a password, so signing in is refused
    // with exit code 1.
    r = run({"entries", "signin", "ann", "--server", "h", "--login", "bob"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.contains("the entry bob@h logs in with a password, not OAuth2")) << r;
}

// An explicit choice, for mail clients that can send an empty password.
TEST_F(PostwickCommands, MailBoxWithoutPasswordOnlyWhenAskedFor)
{
    // No standard input is given: with --no-password no password is read or asked for.
    const Result r = run({"users", "add", "kiosk", "--no-password"});
    ASSERT_EQ(r.exitCode, 0) << r;
    // Only the first column is checked; the rest of the line depends on the temporary path.
    EXPECT_EQ(run({"users", "list"}).out.section('\t', 0, 0), "kiosk");
}

// The key that protects the stored passwords cannot be made (its folder is a file): the
// mailbox folder made a moment before is taken away again, and no user is stored.
TEST_F(PostwickCommands, UserAddFailingHalfWayLeavesNothingBehind)
{
    // An empty plain file named config-file; pointing configDir at it leaves no way to make a
    // folder for the key beneath it.
    QFile blocker(temp.filePath(QStringLiteral("config-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Set before the run, which reads configDir each time.
    configDir = blocker.fileName();

    // The mailbox folder is given relative to the data folder, so its removal can be checked
    // inside it.
    const Result r = run({"users", "add", "ann", "--folder", "boxes/ann"}, "pw\n");
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r;
    EXPECT_TRUE(r.err.startsWith("postwick: ")) << r;
    // The error names the path that blocked it.
    EXPECT_TRUE(r.err.contains(QStringLiteral("config-file"))) << r;
    EXPECT_EQ(usersFile(), QByteArray());
    // The data folder is left empty, hidden files included: neither the mailbox folder made before
    // the key failed, nor users.mfd, remains.
    EXPECT_EQ(QDir(dataDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList())
        << "left behind in the data folder";
}

struct UnusableFolderCase {
    const char *name;
    // Started with --data-dir FOLDER in front of these, the way runWith does it.
    QStringList arguments; // after --data-dir FOLDER
};

// A data folder the program cannot write to, for each way the program runs without windows:
// it stops at once with the reason, the folder and the way out on one line.
class UnusableDataFolder : public PostwickCommands, public testing::WithParamInterface<UnusableFolderCase> {
protected:
    // Uses a folder of the test's choosing in place of dataDir, and always offers a password so
    // users add fails only because of the folder.
    Result runWith(const QString &folder, const QStringList &program = {}) const
    {
        return runBare(QStringList{QStringLiteral("--data-dir"), folder} + GetParam().arguments, "pw\n", program);
    }
};

TEST_P(UnusableDataFolder, BlockedByAFile)
{
    // A plain file named "file", below which the data folder is requested, so no folder can be
    // made there.
    QFile blocker(temp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = temp.filePath(QStringLiteral("file/sorvex"));

    const Result r = runWith(folder);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.out, QString()) << r;
    // The message names both the folder asked for and the part of its path that is a file.
    EXPECT_EQ(r.err, QStringLiteral("postwick: cannot create the data folder %1: %2 is a file, not a folder (fix its "
                                    "permissions, or choose another folder with --data-dir DIR)\n")
                         .arg(folder, blocker.fileName()));
}

// Root may write anywhere, so as root the program runs as "nobody" for this case, on a
// folder of nobody's.
TEST_P(UnusableDataFolder, ReadOnly)
{
    const QString folder = temp.filePath(QStringLiteral("read-only"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QStringList asUnprivileged;
    // As root, write permission is not enforced, so the run goes to the unprivileged user instead.
    if (::geteuid() == 0) {
        // Mode 0705 on the temporary folder lets the unprivileged user reach the folder below it.
        ASSERT_TRUE(QFile::setPermissions(temp.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                           | QFile::ReadOther | QFile::ExeOther));
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        // Owned by the user the program will run as, so the ownership check passes and only the
        // missing write right stops it.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);
        // Drops to that user and group and clears supplementary groups before the program starts.
        asUnprivileged = {QStringLiteral("setpriv"), QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                          QStringLiteral("--clear-groups")};
    }
    // Mode 0500: the owner can read and enter the folder but not write to it.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    const Result r = runWith(folder, asUnprivileged);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.out, QString()) << r;
    // The system's reason after the colon varies, so only the text before and after it is checked.
    EXPECT_TRUE(r.err.contains(QStringLiteral("postwick: the data folder %1 cannot be written: ").arg(folder))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("(fix its permissions, or choose another folder with --data-dir DIR)\n")))
        << r;
    // Nothing was created in the folder before the refusal.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Whoever else may write into the folder could put links in place of its files: nothing in
// it is read or written.
TEST_P(UnusableDataFolder, WritableByOthers)
{
    const QString folder = temp.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // chmod sets 0777 directly, so the umask cannot narrow it.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);

    const Result r = runWith(folder);
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.out, QString()) << r;
    // The mode is shown in octal, with a leading zero.
    EXPECT_EQ(r.err, QStringLiteral("postwick: the data folder %1 can be written by other users (mode 0777) (fix its "
                                    "permissions, or choose another folder with --data-dir DIR)\n")
                         .arg(folder));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

TEST_P(UnusableDataFolder, OwnedByAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user needs root";
    const QString folder = temp.filePath(QStringLiteral("nobodys"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const passwd *nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The folder goes to another user, while the program below runs as root without setpriv.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), nobody->pw_uid, nobody->pw_gid), 0);

    const Result r = runWith(folder);
    EXPECT_EQ(r.exitCode, 1) << r;
    // The program, running as root, expects the folder to be its own, hence "not 0" in the
    // message.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("postwick: the data folder %1 belongs to another user (user id %2, not 0)")
                                     .arg(folder)
                                     .arg(nobody->pw_uid)))
        << r;
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// Each of the three ways of running is checked against each kind of unusable folder above.
INSTANTIATE_TEST_SUITE_P(Cases, UnusableDataFolder,
                         testing::Values(UnusableFolderCase{"Headless", {"--headless"}},
                                         UnusableFolderCase{"UsersList", {"users", "list"}},
                                         UnusableFolderCase{"UsersAdd", {"users", "add", "ann"}}),
                         [](const testing::TestParamInfo<UnusableFolderCase> &info) {
                             return std::string(info.param.name);
                         });

// The record of servers that gave TLS is the one both programs keep in the data folder.
TEST_F(PostwickCommands, ResetTlsForgetsTheServer)
{
    // The folder is made first because the TLS record is written directly in this process, before
    // the program has run on it.
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    // Two records for the same host: one spelled with capitals on port 110, one on port 1110.
    tlsmemory::remember(dataDir(), QStringLiteral("Pop.Example.org"), 110);
    tlsmemory::remember(dataDir(), QStringLiteral("pop.example.org"), 1110);
    // No --port is given; the output shows 110 forgotten, and the record stored with capitals
    // matched the lower-case name.
    Result r = run({"entries", "reset-tls", "--server", "pop.example.org"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "forgot that pop.example.org:110 gave TLS: automatic security logs in without it again\n");
    EXPECT_FALSE(tlsmemory::seen(dataDir(), QStringLiteral("pop.example.org"), 110));
    EXPECT_TRUE(tlsmemory::seen(dataDir(), QStringLiteral("pop.example.org"), 1110)) << "another port stays";
    // The second reset finds nothing to forget; its exit status is not checked.
    r = run({"entries", "reset-tls", "--server", "pop.example.org", "--port", "110"});
    EXPECT_EQ(r.out, "pop.example.org:110 is not remembered as giving TLS\n");
    // Port 0 is outside 1 to 65535, a bad command line: exit code 2.
    r = run({"entries", "reset-tls", "--server", "pop.example.org", "--port", "0"});
    EXPECT_EQ(r.exitCode, 2);
}

TEST_F(PostwickCommands, HelpShowsEveryCommandAndTheExitStatuses)
{
    // Without --data-dir: help needs no data folder.
    const Result r = runBare({"--help"});
    EXPECT_EQ(r.exitCode, 0) << r;
    // Checks a few fixed parts of the help text, not all of it.
    for (const char *expected :
         {"Usage: postwick [--data-dir DIR] [--headless] [--tray]\n", "\n  users add MAILBOX [--full-name NAME]",
          "\n  entries add MAILBOX --server HOST --login NAME [--port N] [--connection NAME] [--security MODE] "
          "[--fingerprint SHA256] [--auth METHOD] [--oauth2-provider NAME]\n",
          "\n  entries signin MAILBOX --server HOST [--login NAME]\n",
          "asked for twice", "\nExit status: 0 success; 1 the command could not be carried out"})
        EXPECT_TRUE(r.out.contains(QString::fromUtf8(expected))) << expected << '\n' << r;
}

// What `postwick users add` writes while the proxy's account editor is open stays after the
// editor's OK.
TEST_F(PostwickCommands, UserAddedWhileTheProxyEditsAnotherSurvivesItsSave)
{
    ASSERT_EQ(run({"users", "add", "ann"}, "pw\n").exitCode, 0);
    // The same key file the child created under configDir, so this in-process copy can read and
    // write the stored passwords alike.
    secrets::setKeyFile(temp.filePath(QStringLiteral("config/sorvex/secret.key")));
    proxy::ProxyData running(dataDir());
    // The snapshot is taken before the second mailbox exists.
    running.load();

    // Another process adds a mailbox while the snapshot is held.
    const Result added = run({"users", "add", "bob", "--full-name", "Bob"}, "pw\n");
    ASSERT_EQ(added.exitCode, 0) << added;
    running.users.FindUser(QStringLiteral("ann"))->FullName = QStringLiteral("Ann Edited");
    // This save comes from a snapshot that never held the second mailbox; the list below expects
    // both the edit and that mailbox, so saving keeps what another process added.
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
    proxyPortTaken(occupier);
    // The headless run fails on the occupied port, but only after creating Logs and its files.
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
    // Every group and other bit; any of them set on a path fails the check below.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        EXPECT_TRUE(info.exists()) << path.toStdString();
        // All nine paths must exist, so the permission check is never vacuous.
        EXPECT_EQ(info.permissions() & others, QFileDevice::Permissions()) << path.toStdString();
    }
    // Also checks any table files at the top of the data folder.
    const QStringList tables = QDir(dataDir()).entryList({QStringLiteral("*.dat"), QStringLiteral("*.mfd")}, QDir::Files);
    EXPECT_FALSE(tables.isEmpty());
    for (const QString &name : tables)
        EXPECT_EQ(QFileInfo(QDir(dataDir()).filePath(name)).permissions() & others, QFileDevice::Permissions())
            << name.toStdString();
}

// users.mfd's bytes with the offset of each user's record (after the count), for cutting.
QList<qsizetype> userOffsets(const QByteArray &file)
{
    // Reads with no bounds checks, so it is only given the file as the program wrote it, before
    // any damage.
    const auto int32At = [&file](qsizetype at) { return qFromLittleEndian<qint32>(file.constData() + at); };
    QList<qsizetype> offsets;
    // Skips the user count at the start of the file.
    qsizetype at = 4;
    while (at < file.size()) {
        offsets.append(at);
        for (int field = 0; field < 3; ++field) // name, password, folder
            at += 4 + int32At(at);
        // The entry count, taken to be zero.
        at += 4; // no entries
        at += 4 + int32At(at); // full name
    }
    return offsets;
}

struct DamageCase {
    const char *name;
    // Takes its own copy of the file and returns the damaged bytes, given the offsets of the
    // undamaged file.
    QByteArray (*damage)(QByteArray file, const QList<qsizetype> &users);
    // Expected text of the notice between "does not read to its end: " and the sentence about the
    // kept copy.
    const char *told;  // what the notice says was read and not read
    const char *listed; // the mailboxes then listed
};

// GoogleTest prints a failing parameter with PrintTo; this shows just the case name instead of the
// struct's raw bytes.
void PrintTo(const DamageCase &c, std::ostream *out)
{
    *out << c.name;
}

// Overwrites 4 bytes at `at` with value, little-endian, in the returned copy.
QByteArray withInt32(QByteArray file, qsizetype at, qint32 value)
{
    qToLittleEndian(value, file.data() + at);
    return file;
}

// CutShort ends the file 6 bytes into the third record; BadLength gives the first name an
// impossible length, so no user reads; CountTooSmall claims 2 users while 5 follow. In every case
// only the users read whole, plus the one added after, are listed.
const DamageCase damageCases[] = {
    {"CutShort", [](QByteArray file, const QList<qsizetype> &users) { return file.first(users[2] + 6); },
     "2 of the 5 users it names read whole (ann, bob), users 3 to 5 not read", "ann bob frank"},
    {"BadLength", [](QByteArray file, const QList<qsizetype> &users) { return withInt32(file, users[0], 0x7fffffff); },
     "0 of the 5 users it names read whole, users 1 to 5 not read", "frank"},
    {"CountTooSmall", [](QByteArray file, const QList<qsizetype> &) { return withInt32(file, 0, 2); },
     "2 of the 2 users it names read whole (ann, bob), more data after the last user", "ann bob frank"},
};

class DamagedUsersFile : public PostwickCommands, public ::testing::WithParamInterface<DamageCase> {};

// The next `users add` used to write the list without the users after the damage: now the
// damaged file is kept as it was, and the command says which users it could not read.
TEST_P(DamagedUsersFile, IsKeptAndTheLostUsersAreNamed)
{
    const DamageCase &c = GetParam();
    // Five users without passwords or entries, so userOffsets can walk their records.
    for (const char *name : {"ann", "bob", "carol", "dan", "eve"})
        ASSERT_EQ(run({"users", "add", name, "--no-password"}).exitCode, 0);
    // Both reads see the same file, as nothing runs in between.
    const QByteArray damaged = c.damage(usersFile(), userOffsets(usersFile()));
    writeDataFile(QStringLiteral("users.mfd"), damaged);

    const Result r = run({"users", "add", "frank", "--no-password"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.startsWith("added mailbox frank")) << r;
    // Exactly one copy named users.mfd.<something>.bad appears, holding the damaged bytes
    // unchanged.
    const QStringList kept = QDir(dataDir()).entryList({QStringLiteral("users.mfd.*.bad")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << r;
    QFile keptFile(QDir(dataDir()).filePath(kept[0]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), damaged);
    // The notice names what was read and where the damaged copy is kept; it does not stop the add,
    // whose exit code is 0.
    EXPECT_EQ(r.err, QStringLiteral("postwick: users.mfd does not read to its end: %1. It is kept as %2; the next save "
                                    "writes only what was read.\n")
                         .arg(QString::fromUtf8(c.told), keptFile.fileName()));

    QStringList listed;
    // Keeps only the first column, the mailbox name, of each line.
    for (const QString &line : run({"users", "list"}).out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        listed << line.section(QLatin1Char('\t'), 0, 0);
    EXPECT_EQ(listed.join(QLatin1Char(' ')), QString::fromUtf8(c.listed));
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedUsersFile, ::testing::ValuesIn(damageCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The proxy itself tells it in its log (and, headless, on the console).
TEST_F(PostwickCommands, ProxyLogsTheDamagedUsersFile)
{
    QTcpServer occupier; // the headless run stops at once, after its first log records
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    for (const char *name : {"ann", "bob"})
        ASSERT_EQ(run({"users", "add", name, "--no-password"}).exitCode, 0);
    const QByteArray whole = usersFile();
    // Cut 2 bytes into the second record: the first user reads whole, the second does not.
    writeDataFile(QStringLiteral("users.mfd"), whole.first(userOffsets(whole)[1] + 2));
    proxyPortTaken(occupier);

    // The headless run fails on the occupied port after loading the users and writing its first
    // log records.
    const Result r = run({"--headless"});
    EXPECT_EQ(r.exitCode, 1) << r;
    // Stops after "users.mfd." because the rest of the kept copy's name is not fixed.
    const QString told = QStringLiteral("users.mfd does not read to its end: 1 of the 2 users it names read whole (ann), "
                                        "user 2 not read. It is kept as %1/users.mfd.")
                             .arg(dataDir());
    EXPECT_TRUE(r.err.contains(told)) << r;
    QFile log(QDir(dataDir()).filePath(QStringLiteral("Logs/log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // The same notice must be in the log, logged as an error.
    EXPECT_TRUE(logged.contains(QStringLiteral("Error")) && logged.contains(told)) << logged.toStdString();
}

// A link in place of users.mfd once had its target overwritten: now the file is neither
// read nor written through it.
TEST_F(PostwickCommands, SymbolicLinkInPlaceOfTheUsersFileIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    QFile target(temp.filePath(QStringLiteral("elsewhere")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("not a users list");
    target.close();
    const QString link = QDir(dataDir()).filePath(QStringLiteral("users.mfd"));
    // users.mfd becomes a link to a file outside the data folder.
    ASSERT_TRUE(QFile::link(target.fileName(), link));

    // Both a writing and a reading command are refused, with exit code 1 and the same one-line
    // message.
    for (const QStringList &command : {QStringList{"users", "add", "ann", "--no-password"}, QStringList{"users", "list"}}) {
        const Result r = run(command);
        EXPECT_EQ(r.exitCode, 1) << r;
        EXPECT_EQ(r.err, QStringLiteral("postwick: %1: a symbolic link, and a data file is never read through one\n")
                             .arg(link));
    }
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // The link's target kept its contents.
    EXPECT_EQ(target.readAll(), "not a users list");
    // The link itself was neither removed nor replaced by a regular file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// Logs/log.txt once appended its records to whatever a link there pointed at.
TEST_F(PostwickCommands, SymbolicLinkInPlaceOfTheLogIsNotAppendedTo)
{
    QTcpServer occupier; // the headless run stops at once, after its first log records
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    // Logs must exist before a link can be placed in it.
    ASSERT_TRUE(QDir().mkpath(QDir(dataDir()).filePath(QStringLiteral("Logs"))));
    proxyPortTaken(occupier);
    QFile target(temp.filePath(QStringLiteral("bashrc")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly));
    target.write("export PATH\n");
    target.close();
    const QString link = QDir(dataDir()).filePath(QStringLiteral("Logs/log.txt"));
    // The log path becomes a link to a file outside the data folder.
    ASSERT_TRUE(QFile::link(target.fileName(), link));

    const Result r = run({"--headless"});
    EXPECT_EQ(r.exitCode, 1) << r;
    // The run goes on past the refused log and still reports the port it cannot bind.
    EXPECT_TRUE(r.err.contains(QStringLiteral("127.0.0.1:%1").arg(occupier.serverPort()))) << r;
    // The log refusal is the first line on stderr, before the bind error.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("postwick: the log is not written: %1: a symbolic link, and a data "
                                                "file is never opened through one\n")
                                     .arg(link)))
        << r;
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    // Nothing was appended to the link's target.
    EXPECT_EQ(target.readAll(), "export PATH\n");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

// A file another version left readable by others is the user's alone once written again.
TEST_F(PostwickCommands, RewrittenUsersFileBecomesPrivate)
{
    ASSERT_EQ(run({"users", "add", "ann", "--no-password"}).exitCode, 0);
    const QString file = QDir(dataDir()).filePath(QStringLiteral("users.mfd"));
    // Loosened to 0644 after the first add, so the second add has to tighten it.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    ASSERT_EQ(run({"users", "add", "bob", "--no-password"}).exitCode, 0);
    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    // Exactly 0600: read and write for the owner, and nothing else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PostwickCommands, HeadlessNamesTheAddressItCannotBind)
{
    QTcpServer occupier;
    ASSERT_TRUE(occupier.listen(QHostAddress::LocalHost, 0));
    QDir().mkpath(dataDir());
    QFile ini(QDir(dataDir()).filePath(QStringLiteral("vazudid.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // CRLF line ends and an explicit interface, so the address named in the error comes from this
    // file.
    ini.write(QStringLiteral("[POP3]\r\nInterface=127.0.0.1\r\nPort=%1\r\n").arg(occupier.serverPort()).toUtf8());
    ini.close();

    const Result r = run({"--headless"});
    EXPECT_EQ(r.exitCode, 1) << r;
    // The error names the address and port that could not be bound.
    EXPECT_TRUE(r.err.contains(QStringLiteral("127.0.0.1:%1").arg(occupier.serverPort()))) << r;
    // and how to mend it
    EXPECT_TRUE(r.err.contains(QStringLiteral("choose another port"))) << r;
    // It also names the setting and the file to change.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Port in [POP3] of %1/vazudid.ini").arg(dataDir()))) << r;
    // The program's prefix appears only once: the reason and the way out share one line.
    EXPECT_EQ(r.err.count(QStringLiteral("postwick: ")), 1) << r;
}

} // namespace
