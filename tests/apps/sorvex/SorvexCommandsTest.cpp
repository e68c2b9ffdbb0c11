/*
 * Tests run the built sorvex program through the fixture's run, runBare and runOk, each in a child
 * process with its own data, config and XDG folders, and compare exit code, stdout and stderr
 * exactly. Several tests also look at the data folder directly. dataFiles takes a byte snapshot,
 * so a refused command can be shown to leave every file unchanged. desktop::TDM opens the same
 * folder to read back what the commands stored. Each test starts from a fresh temporary folder and
 * builds its state with runOk calls in order, because accounts need an existing identity. The
 * sign-in tests put an xdg-open script first on PATH and a local authorization server in
 * oauth2.ini.
 */
#include "desktop/mail/DataModule.h"
#include "platform/secrets/Secrets.h"
#include "platform/tlsmemory/TlsMemory.h"

#include "SorvexFixture.h"
#include "integration/support/AuthorizationServer.h"
#include "platform/oauth/TokenStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Readable failure messages for texts (found by gtest through the argument's namespace).
void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

using sorvextest::Result;

// Fixture for the command tests; on top of SorvexProgramTest it adds only the byte snapshot of the
// data folder.
class SorvexCommands : public sorvextest::SorvexProgramTest {
protected:
    // Every file of the data folder with its bytes.
    QMap<QString, QByteArray> dataFiles() const
    {
        QMap<QString, QByteArray> files;
        // Only regular files directly in the folder are listed (QDir::Files), so subfolders and
        // their contents never take part in a comparison.
        for (const QFileInfo &info : QDir(dataDir()).entryInfoList(QDir::Files)) {
            QFile file(info.filePath());
            // A file that cannot be opened is stored as the single byte "?", so its name still
            // appears in the map and the comparison still sees that file.
            files.insert(info.fileName(), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("?"));
        }
        // QMap keeps its keys sorted, so two snapshots are equal exactly when the same names map
        // to the same bytes.
        return files;
    }
};

// "account add" for ann's account Work, with options changed or added.
QStringList accountAdd(const QStringList &changed)
{
    // The base command gives every option that account add requires, so a case only has to name
    // what it changes.
    QStringList arguments{"account",  "add",   "--identity", "ann",           "--description", "Work",
                          "--host",   "pop.example.org",     "--login",       "ann.lee",
                          "--email",  "ann@example.org"};
    // changed is read as option, value pairs. For example, {"--port", "1100"} appends both because
    // --port is not in the base list, while {"--description", "Web"} replaces "Work". An odd last
    // element is ignored because the loop needs i + 1 in range.
    for (int i = 0; i + 1 < changed.size(); i += 2) {
        // The lookup compares against every element, values included, case-sensitively; a value is
        // always overwritten in the slot right after its option.
        const qsizetype at = arguments.indexOf(changed[i]);
        if (at >= 0)
            arguments[at + 1] = changed[i + 1];
        else
            arguments << changed[i] << changed[i + 1];
    }
    // An empty changed list, as in accountAdd({}), returns the base command as it is.
    return arguments;
}

TEST_F(SorvexCommands, IdentitiesAndAccountsAreAddedAndListed)
{
    // The identity password is read from stdin. Empty input, as for bob below, adds the identity
    // without a password and says so.
    Result r = run({"identity", "add", "ann"}, "ann's secret\n");
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "added identity ann\n");
    r = run({"identity", "add", "bob"}, "");
    ASSERT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "added identity bob without a password\n");

    // Work gets explicit POP3 and SMTP ports. Web changes only its description and protocol, so
    // its listing shows the host and port that protocol supplies, an empty SMTP host with port 25,
    // and, from the empty input line, no password.
    runOk(accountAdd({"--port", "1100", "--smtp-host", "smtp.example.org", "--smtp-port", "587"}), "remote pw\n");
    runOk(accountAdd({"--description", "Web", "--proto", "aol"}), "\n");

    r = run({"identity", "list"});
    // Only ann's line carries the default column, and each line counts only that identity's
    // accounts.
    EXPECT_EQ(r.out, "ann\tpassword\t2 accounts\tdefault\nbob\tno password\t0 accounts\n") << r;
    // The identity name is matched without regard to letter case: ANN finds ann.
    r = run({"account", "list", "--identity", "ANN"});
    EXPECT_EQ(r.out, "Work\tPOP3\tpop.example.org:1100\tann.lee\tann@example.org\tsmtp.example.org:587\tpassword"
                     "\tauto\tsmtp auto\tpassword\n"
                     "Web\tAOL\taol.com:110\tann.lee\tann@example.org\t:25\tno password\tauto\tsmtp auto\tpassword\n")
        << r;
    r = run({"account", "list", "--identity", "bob"});
    EXPECT_EQ(r.exitCode, 0) << r;
    // An identity with no accounts prints nothing and still exits 0.
    EXPECT_EQ(r.out, QString());

    // What the desktop client reads back: the passwords, stored in no readable form.
    secrets::setKeyFile(QDir(configDir()).filePath(QStringLiteral("sorvex/secret.key")));
    // The client reads the same folder with the key file the program wrote under
    // XDG_CONFIG_HOME/sorvex, which setKeyFile has just pointed it at.
    desktop::TDM dm(dataDir());
    dm.open();
    EXPECT_TRUE(dm.checkIdentityPassword(dm.findIdentity(QStringLiteral("ann")), QStringLiteral("ann's secret")));
    // Account 0 is Work, the first account added, whose password input was "remote pw".
    EXPECT_EQ(dm.accountPassword(0), QStringLiteral("remote pw"));
    // The password checks above succeed even though no data file contains either password text as
    // plain bytes.
    for (const QByteArray &bytes : dataFiles())
        EXPECT_FALSE(bytes.contains("secret") || bytes.contains("remote pw"));
}

TEST_F(SorvexCommands, BadInputChangesNothing)
{
    runOk({"identity", "add", "ann"}, "pw\n");
    // Snapshot taken after the one successful add; every case below must leave the folder
    // identical to it.
    const QMap<QString, QByteArray> before = dataFiles();
    struct Case {
        const char *name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString error; // the one line on stderr
    };
    // The length cases sit one past each limit: 20 characters for an identity password (max 19),
    // 50 for an account password (max 49), 51 for a host (max 50), and 63 hex digits where 64 are
    // needed. Cases with {} input give the program an empty stdin.
    const Case cases[] = {
        {"unknown command", {"identity", "remove", "ann"}, {}, 2,
         "sorvex: unknown command \"identity remove\"; identity takes: add, list"},
        {"identity name blank", {"identity", "add", "  "}, "pw\n", 2, "sorvex: the identity name is empty"},
        // what the data folder holds refuses these (1); the lines above and below are wrong (2)
        {"identity name taken, in other letters", {"identity", "add", "ANN"}, "pw\n", 1,
         "sorvex: there is an identity ANN already"},
        {"identity password of 20 characters", {"identity", "add", "bob"}, "12345678901234567890\n", 2,
         "sorvex: the password of identity bob is longer than 19 characters"},
        {"account of an unknown identity", {"account", "add", "--identity", "zed", "--description", "W", "--host",
          "h", "--login", "l", "--email", "e"}, "pw\n", 1,
         "sorvex: there is no identity zed (sorvex identity list shows them)"},
        {"port 0", accountAdd({"--port", "0"}), "pw\n", 2, "sorvex: --port must be a number from 1 to 65535, not \"0\""},
        {"port 65536", accountAdd({"--port", "65536"}), "pw\n", 2,
         "sorvex: --port must be a number from 1 to 65535, not \"65536\""},
        {"SMTP port no number", accountAdd({"--smtp-port", "smtp"}), "pw\n", 2,
         "sorvex: --smtp-port must be a number from 1 to 65535, not \"smtp\""},
        {"unknown proto", accountAdd({"--proto", "MAPI"}), "pw\n", 2,
         "sorvex: --proto takes POP3, IMAP, AOL, not \"MAPI\""},
        {"host too long for its field", accountAdd({"--host", QString(51, QLatin1Char('h'))}), "pw\n", 2,
         "sorvex: --host is longer than 50 characters"},
        {"blank description", accountAdd({"--description", " "}), "pw\n", 2, "sorvex: --description is empty"},
        {"missing e-mail", {"account", "add", "--identity", "ann", "--description", "W", "--host", "h", "--login", "l"},
         "pw\n", 2, "sorvex: account add needs --email ADDRESS (usage: sorvex account add --identity NAME "
         "--description TEXT --host HOST [--port N] --login NAME --email ADDRESS [--smtp-host HOST] "
         "[--smtp-port N] [--proto POP3] [--security MODE] [--fingerprint SHA256HEX] [--auth METHOD] "
         "[--oauth2-provider NAME] [--smtp-security MODE] [--smtp-fingerprint SHA256HEX])"},
        {"unknown security", accountAdd({"--security", "ssl"}), "pw\n", 2,
         "sorvex: --security takes none, starttls, tls or auto, not \"ssl\""},
        {"unknown SMTP security", accountAdd({"--smtp-security", "tls1.2"}), "pw\n", 2,
         "sorvex: --smtp-security takes none, starttls, tls or auto, not \"tls1.2\""},
        {"fingerprint a digit short", accountAdd({"--fingerprint", QString(63, QLatin1Char('a'))}), "pw\n", 2,
         "sorvex: --fingerprint takes a SHA-256 fingerprint of 64 hex digits (colons allowed), not \""
             + QString(63, QLatin1Char('a')) + "\""},
        {"SMTP fingerprint not hex", accountAdd({"--smtp-fingerprint", QString(64, QLatin1Char('g'))}), "pw\n", 2,
         "sorvex: --smtp-fingerprint takes a SHA-256 fingerprint of 64 hex digits (colons allowed), not \""
             + QString(64, QLatin1Char('g')) + "\""},
        {"unknown login method", accountAdd({"--auth", "kerberos"}), "pw\n", 2,
         "sorvex: --auth takes password or oauth2, not \"kerberos\""},
        {"OAuth2 without provider", accountAdd({"--auth", "oauth2"}), {}, 2,
         "sorvex: --auth oauth2 needs --oauth2-provider NAME"},
        {"provider without OAuth2", accountAdd({"--oauth2-provider", "Google"}), "pw\n", 2,
         "sorvex: --oauth2-provider needs --auth oauth2"},
        {"preset provider without client id", accountAdd({"--auth", "oauth2", "--oauth2-provider", "google"}), {}, 2,
         "sorvex: the OAuth2 provider Google has no ClientId in oauth2.ini"},
        {"unknown provider", accountAdd({"--auth", "oauth2", "--oauth2-provider", "Yahoo"}), {}, 2,
         "sorvex: the OAuth2 provider \"Yahoo\" is not in oauth2.ini (known: Google, Microsoft)"},
        {"account password of 50 characters", accountAdd({}), QByteArray(50, 'p') + "\n", 2,
         "sorvex: the password of ann.lee at pop.example.org is longer than 49 characters"},
        {"account list without identity", {"account", "list"}, {}, 2,
         "sorvex: account list needs --identity NAME (usage: sorvex account list --identity NAME)"},
    };
    for (const Case &c : cases) {
        // The case name labels every failure below; EXPECT rather than ASSERT lets the remaining
        // cases still run after one fails.
        SCOPED_TRACE(c.name);
        const Result r = run(c.arguments, c.input);
        EXPECT_EQ(r.exitCode, c.exitCode) << r;
        EXPECT_EQ(r.out, QString()) << r;
        // stderr must be exactly the expected message plus one newline, with nothing before or
        // after it.
        EXPECT_EQ(r.err, c.error + QLatin1Char('\n')) << r;
        // Checked after every case, so a case that writes anything fails even when its messages
        // are right.
        EXPECT_EQ(dataFiles(), before);
    }
}

// An identity reads one login of a server once; a description given twice is only warned of.
TEST_F(SorvexCommands, AnAccountOfTheSameServerAndLoginIsRefused)
{
    runOk({"identity", "add", "ann"}, "\n");
    runOk({"identity", "add", "bob"}, "\n");
    // Work for ann is the account every later attempt is compared with.
    runOk(accountAdd({}), "pw\n");
    const QMap<QString, QByteArray> before = dataFiles();

    // Same login and port, host differing only in letter case: refused with exit 1, naming the
    // existing account and echoing the host as typed.
    const Result twice = run(accountAdd({"--description", "Again", "--host", "POP.example.org"}), "pw\n");
    EXPECT_EQ(twice.exitCode, 1) << twice;
    EXPECT_EQ(twice.err, "sorvex: the identity has an account for ann.lee at POP.example.org already: \"Work\"\n");
    EXPECT_EQ(dataFiles(), before);

    // Same description Work but another login: accepted, with only a warning on stderr.
    const Result sameName = run(accountAdd({"--login", "ann.other"}), "pw\n");
    EXPECT_EQ(sameName.exitCode, 0) << sameName;
    EXPECT_EQ(sameName.err, "sorvex: warning: the identity has another account \"Work\"\n");
    EXPECT_TRUE(sameName.out.startsWith("added account Work (POP3 ann.other@")) << sameName;

    // The identical account under bob draws no warning, because duplicates are checked only among
    // one identity's accounts.
    const Result otherIdentity = run(accountAdd({"--identity", "bob"}), "pw\n");
    EXPECT_EQ(otherIdentity.exitCode, 0) << otherIdentity;
    EXPECT_EQ(otherIdentity.err, QString()) << "another identity's accounts do not count";
}

// A damaged identities.dat is set aside: ann's account then belongs to nobody, a new
// identity does not inherit it, and stderr says so until it is removed.
TEST_F(SorvexCommands, AccountsOfALostIdentityGoToNobody)
{
    runOk({"identity", "add", "ann"}, "\n");
    runOk(accountAdd({}), "remote pw\n");
    // Overwriting identities.dat with bytes it cannot hold leaves accounts.dat still referring to
    // ann.
    QFile identities(QDir(dataDir()).filePath(QStringLiteral("identities.dat")));
    ASSERT_TRUE(identities.open(QIODevice::WriteOnly | QIODevice::Truncate));
    identities.write("damaged");
    identities.close();

    // This command sets the damaged file aside, adds eve and warns; only the end of stderr is
    // checked, because other lines may come before the warning.
    Result r = run({"identity", "add", "eve"}, "\n");
    ASSERT_EQ(r.exitCode, 0) << r;
    const QString orphaned = QStringLiteral(
        "sorvex: The accounts \"Work\" belong to no identity: identities.dat was lost or set aside. Nobody sees or "
        "uses them until identities.dat is restored (from the copy kept beside it in the data folder) or they are "
        "removed with \"sorvex account remove-orphaned\".\n");
    EXPECT_TRUE(r.err.endsWith(orphaned)) << r;
    r = run({"identity", "list"});
    // eve is the only identity and the default, and Work is not counted as one of her accounts.
    EXPECT_EQ(r.out, "eve\tno password\t0 accounts\tdefault\n") << r;
    // The warning repeats on every command while the orphaned account remains.
    EXPECT_EQ(r.err, orphaned) << r;

    r = run({"account", "remove-orphaned"});
    EXPECT_EQ(r.out, "removed 1 account of no identity\n") << r;
    r = run({"identity", "list"});
    // After the removal, stderr is empty again.
    EXPECT_EQ(r.err, "") << r;
}

TEST_F(SorvexCommands, ResetTlsForgetsTheServer)
{
    // One command runs first so the program has set up the data folder before the TLS record is
    // written into it directly.
    runOk({"identity", "list"});
    tlsmemory::remember(dataDir(), QStringLiteral("pop.example.org"), 110);
    // The host is given in upper case and still matches the lower-case record; with no --port,
    // port 110 is used.
    Result r = run({"account", "reset-tls", "--host", "POP.example.org"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_EQ(r.out, "forgot that POP.example.org:110 gave TLS: automatic security logs in without it again\n");
    EXPECT_FALSE(tlsmemory::seen(dataDir(), QStringLiteral("pop.example.org"), 110));
    // With --port 995 nothing is remembered, and that is reported on stdout with exit status
    // unchanged.
    r = run({"account", "reset-tls", "--host", "pop.example.org", "--port", "995"});
    EXPECT_EQ(r.out, "pop.example.org:995 is not remembered as giving TLS\n") << r;
}

TEST_F(SorvexCommands, HelpPrintsTheUsage)
{
    // runBare passes no --data-dir, so help is printed without any data folder.
    const Result r = runBare({"--help"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains(QLatin1String("  identity add NAME\n"))) << r;
    EXPECT_TRUE(r.out.contains(QLatin1String("  account list --identity NAME\n"))) << r;
    // the run's mail is sent, and an account that fails is an exit status
    EXPECT_FALSE(r.out.contains(QLatin1String("fails for"))) << r;
    EXPECT_TRUE(r.out.contains(QLatin1String("Exits 1 when an account could not be read"))) << r;
    EXPECT_EQ(r.err, QString()) << r;
}

TEST_F(SorvexCommands, WithoutACommandNorADisplayItSaysWhatTheWindowsNeed)
{
    // All three display variables are removed from the environment, so the windows, started when
    // no command is given, find no display.
    const Result r = runBare({}, {}, {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.startsWith(QLatin1String("sorvex: the windows need a graphical display"))) << r;
    EXPECT_TRUE(r.err.contains(QLatin1String("sorvex --help"))) << r;
}

// A 300 MB misc.ini cost every command 2.1 GB; now the command stops, naming the file, and
// the file stays as it is. It is sparse, so nothing of it is read or written here either.
TEST_F(SorvexCommands, OversizedSettingsFileIsAnErrorNamingIt)
{
    // The program has not run yet, so the folder is created here to hold the settings file.
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    const QString settings = QDir(dataDir()).filePath(QStringLiteral("misc.ini"));
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 300 × 1024 × 1024 = 314,572,800 bytes, 300 times the 1 MiB limit in the expected message.
    constexpr qint64 HugeBytes = qint64(300) * 1024 * 1024;
    // resize extends the empty file without writing data, which leaves it sparse on most file
    // systems.
    ASSERT_TRUE(file.resize(HugeBytes));
    file.close();

    const Result r = run({"identity", "list"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_EQ(r.err, QStringLiteral("sorvex: %1: larger than 1 MiB, far more than such a file holds: it is not read\n")
                         .arg(settings));
    // The size is unchanged, so the program neither truncated nor rewrote the file.
    EXPECT_EQ(QFileInfo(settings).size(), HugeBytes);
}

// Whoever else may write into the folder could put links in place of its files.
TEST_F(SorvexCommands, DataFolderWritableByOthersIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    // Owner and group get rwx and others nothing, mode 0770; group write is enough to be refused.
    ASSERT_TRUE(QFile::setPermissions(dataDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::WriteGroup | QFile::ExeGroup));
    const Result r = run({"identity", "list"});
    EXPECT_EQ(r.exitCode, 1) << r;
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("sorvex: the data folder %1 can be written by other users (mode 0770)")
                                     .arg(dataDir())))
        << r;
    // The folder stays empty: the refusal comes before any file is created.
    EXPECT_TRUE(QDir(dataDir()).isEmpty());
}

TEST_F(SorvexCommands, AnUnreadableAccountPasswordIsListedAsSuch)
{
    runOk({"identity", "add", "ann"}, "\n");
    runOk(accountAdd({}), "remote pw\n");
    // Without the key file, the stored account password cannot be read back; the listing still
    // exits 0 and marks that password.
    ASSERT_TRUE(QFile::remove(QDir(configDir()).filePath(QStringLiteral("sorvex/secret.key"))));
    const Result r = run({"account", "list", "--identity", "ann"});
    EXPECT_EQ(r.exitCode, 0) << r;
    EXPECT_TRUE(r.out.contains(QLatin1String("\tpassword unreadable\t"))) << r;
}

// Security modes in any letter case, fingerprints with colons in upper case: stored as the
// runs read them. An OAuth2 account asks no password; signing in needs an OAuth2 account.
TEST_F(SorvexCommands, ConnectionSettingsAreStoredAndListed)
{
    runOk({"identity", "add", "ann"}, "\n");
    // Section Local gives the endpoints and the ClientId that account add needs; no server is
    // contacted in this test.
    QFile ini(QDir(dataDir()).filePath(QStringLiteral("oauth2.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Local]\nAuthorizationUrl=http://127.0.0.1:9/authorize\nTokenUrl=http://127.0.0.1:9/token\n"
              "ClientId=sorvex-test\n");
    ini.close();
    // The digest is 32 bytes, written either as 64 hex digits or, with toHex(':').toUpper(), as 32
    // upper-case pairs joined by colons.
    const QByteArray digest = QByteArray::fromHex("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");
    QString colons = QString::fromLatin1(digest.toHex(':').toUpper());
    // The security mode is given in upper case and the fingerprint in colon form; the listing
    // shows them as "tls pinned".
    runOk(accountAdd({"--security", "TLS", "--port", "995", "--fingerprint", colons, "--smtp-security", "starttls"}),
          "pw\n");
    // Mixed-case auth method, lower-case provider name and no stdin: an OAuth2 account reads no
    // password, and the provider is stored under its section's spelling.
    runOk(accountAdd({"--description", "Mail", "--auth", "OAuth2", "--oauth2-provider", "local", "--smtp-fingerprint",
                      QString::fromLatin1(digest.toHex())}));

    const Result r = run({"account", "list", "--identity", "ann"});
    EXPECT_EQ(r.out, "Work\tPOP3\tpop.example.org:995\tann.lee\tann@example.org\t:25\tpassword"
                     "\ttls pinned\tsmtp starttls\tpassword\n"
                     "Mail\tPOP3\tpop.example.org:110\tann.lee\tann@example.org\t:25\tno password"
                     "\tauto\tsmtp auto pinned\toauth2 Local\n")
        << r;
    secrets::setKeyFile(QDir(configDir()).filePath(QStringLiteral("sorvex/secret.key")));
    desktop::TDM dm(dataDir());
    dm.open();
    // Both fingerprint forms are stored as the same lower-case hex without colons, the form
    // toHex() gives.
    EXPECT_EQ(dm.cdsAccounts.text(0, "fingerprint"), QString::fromLatin1(digest.toHex()));
    EXPECT_EQ(dm.cdsAccounts.text(1, "smtp_fingerprint"), QString::fromLatin1(digest.toHex()));
    EXPECT_EQ(dm.cdsAccounts.text(1, "oauth2provider"), "Local");

    // Work logs in with a password, so sign-in refuses it with exit 1 before any browser is
    // opened.
    const Result signIn = run({"account", "signin", "--identity", "ann", "--description", "Work"});
    EXPECT_EQ(signIn.exitCode, 1) << signIn;
    EXPECT_EQ(signIn.err, "sorvex: the account \"Work\" logs in with a password, not OAuth2\n") << signIn;
}

// The browser the command opens with xdg-open: a stand-in in PATH that notes the address
// and follows it, and its redirect to the command's loopback listener, as a browser would
// after the user agreed.
const QByteArray BrowserScript = R"(#!/usr/bin/env python3
import sys, urllib.request
with open(sys.argv[0] + '.opened', 'w') as f:
    f.write(sys.argv[1])
try:
    urllib.request.build_opener(urllib.request.ProxyHandler({})).open(sys.argv[1], timeout=20).read()
except Exception:
    pass  # a refused sign-in may end the listener's answer early
)";

// One sign-in outcome: the authorization server's mode and what the command must then print and
// return.
struct SignInCase {
    const char *name;
    const char *authorize; // the authorization server's answer to the browser
    int exitCode;
    QString out;
    QString errorLine; // what stderr says after the address, empty: nothing
};

// Runs the sign-in test once for each SignInCase given below.
class SorvexSignIn : public SorvexCommands, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SorvexSignIn, SignInOpensTheBrowserAndStoresTheTokens)
{
    const SignInCase &c = GetParam();
    testsupport::AuthorizationServer server;
    server.setMode({{QStringLiteral("authorize"), QLatin1String(c.authorize)}});
    // The bin folder lives in the fixture's temporary folder, so each case gets its own script and
    // its own .opened file.
    const QString bin = temp.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile browser(bin + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
    browser.write(BrowserScript);
    browser.close();
    // Owner execute permission lets the program run the script as xdg-open.
    browser.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Puts bin at the head of PATH for the runs below, so the program's xdg-open call finds the
    // script.
    programsFirst = bin;

    runOk({"identity", "add", "ann"}, "\n");
    QFile ini(QDir(dataDir()).filePath(QStringLiteral("oauth2.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // oauth2.ini points at the local server's /authorize and /token addresses.
    ini.write("[Local]\nAuthorizationUrl=" + server.url(QStringLiteral("/authorize")).toEncoded()
              + "\nTokenUrl=" + server.url(QStringLiteral("/token")).toEncoded() + "\nClientId=sorvex-test\n");
    ini.close();
    // No stdin: an OAuth2 account asks for no password.
    runOk(accountAdd({"--description", "Mail", "--auth", "oauth2", "--oauth2-provider", "Local"}));

    const Result r = run({"account", "signin", "--identity", "ann", "--description", "Mail"});
    EXPECT_EQ(r.exitCode, c.exitCode) << r;
    EXPECT_EQ(r.out, c.out) << r;
    // The failure line appears exactly when the case expects an error.
    EXPECT_EQ(r.err.contains(QStringLiteral("sorvex: sign-in at Local failed")), !c.errorLine.isEmpty()) << r;
    // Every string contains the empty string, so for "granted" only the check above counts.
    EXPECT_TRUE(r.err.contains(c.errorLine)) << r;
    // The script writes its first argument to its own path plus ".opened", so this file exists
    // only if the program ran it.
    QFile opened(bin + QStringLiteral("/xdg-open.opened"));
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << "the browser was started";
    const QString address = QString::fromUtf8(opened.readAll());
    EXPECT_TRUE(address.startsWith(server.url(QStringLiteral("/authorize")).toString())) << address.toStdString();
    // stderr starts with the prompt and the same address the browser was given.
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Open this address in your browser to sign in:\n") + address + u'\n'))
        << r;
    // The login of the account is passed to the server as login_hint.
    EXPECT_TRUE(server.requests(QStringLiteral("/authorize")).first().params.value(QStringLiteral("login_hint"))
                    == QStringLiteral("ann.lee"));
    // The token endpoint is called once, and only on success; a denied sign-in never exchanges a
    // code.
    EXPECT_EQ(server.requests(QStringLiteral("/token")).size(), c.exitCode == 0 ? 1 : 0);
    // The token file exists only after a successful sign-in.
    EXPECT_EQ(QFile::exists(oauth::TokenStore(dataDir()).path()), c.exitCode == 0) << "the tokens, for the runs";
}

// Test names end in the case name, such as
// Cases/SorvexSignIn.SignInOpensTheBrowserAndStoresTheTokens/granted.
INSTANTIATE_TEST_SUITE_P(
    Cases, SorvexSignIn,
    ::testing::Values(SignInCase{"granted", "grant", 0, "signed in ann.lee at Local for account Mail\n", QString()},
                      SignInCase{"denied", "deny", 1, QString(), QStringLiteral("access_denied")}),
    [](const ::testing::TestParamInfo<SignInCase> &info) { return std::string(info.param.name); });

} // namespace
