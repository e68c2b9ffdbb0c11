/*
 * Tests ProxySettings::load, which reads the settings file from a directory, fills in defaults and
 * reports each value it rejects as a warning. The fixture writes the given INI bytes under
 * ProxySettings::FileName in a temporary directory and loads from there. The value cases form a
 * table: each row names an int member to read back, the value expected there, and whether exactly
 * one warning is expected. Every warning must name the file, quote the rejected text and state the
 * value used instead. Lower-case sections and keys in some cases show that names match without
 * regard to case.
 */
#include "proxy/ProxySettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace proxy {
namespace {

class ProxySettingsTest : public ::testing::Test {
protected:
    // Opening with WriteOnly truncates the file, so each call replaces what an earlier call wrote
    // in the same test. A failed open is reported by EXPECT_TRUE, but the load still runs.
    ProxySettings load(const QByteArray &ini, QStringList *warnings)
    {
        QFile file(QDir(dir.path()).filePath(QString::fromLatin1(ProxySettings::FileName)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();
        return ProxySettings::load(dir.path(), warnings);
    }

    // Google Test builds a new fixture for each test, so each test starts with its own empty
    // directory, which is removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ProxySettingsTest, DefaultsWithoutAFile)
{
    QStringList warnings;
    // No file is written here, so every value must come from the defaults and no warning may
    // appear.
    const ProxySettings s = ProxySettings::load(dir.path(), &warnings);
    EXPECT_EQ(s.interface, QStringLiteral("127.0.0.1"));
#ifdef Q_OS_LINUX
    EXPECT_EQ(s.port, 1110) << "port 110 needs privileges on Linux";
#else
    EXPECT_EQ(s.port, 110);
#endif
    EXPECT_EQ(s.intervalMinutes, 1);
    EXPECT_EQ(warnings, QStringList());
}

struct ValueCase {
    const char *name;
    QByteArray ini;
    // A pointer to an int member lets one table check port, interval, time-outs and requireTls
    // alike; the row reads it back with s.*c.field.
    int ProxySettings::*field;
    int expected;
    bool warned;
};

// A value that cannot serve keeps the default and says so; one that can is taken.
TEST_F(ProxySettingsTest, EveryNumberIsCheckedAgainstItsRange)
{
    // A default-built ProxySettings supplies the fallback values, so the rows do not restate them.
    // Rows that expect 1 for the interval and 0 for requireTls give those defaults directly.
    const ProxySettings defaults;
    const std::vector<ValueCase> cases = {
        {"stored port 110 still holds", "[POP3]\nPort=110\n", &ProxySettings::port, 110, false},
        {"highest port", "[POP3]\nPort=65535\n", &ProxySettings::port, 65535, false},
        {"port above 65535 is not truncated", "[POP3]\nPort=65646\n", &ProxySettings::port, defaults.port, true},
        {"port 0", "[POP3]\nPort=0\n", &ProxySettings::port, defaults.port, true},
        {"port not a number", "[POP3]\nPort=pop3\n", &ProxySettings::port, defaults.port, true},
        {"empty port", "[POP3]\nPort=\n", &ProxySettings::port, defaults.port, true},
        {"interval 0 is allowed", "[MultiPOP]\nInterval=0\n", &ProxySettings::intervalMinutes, 0, false},
        {"negative interval", "[MultiPOP]\nInterval=-5\n", &ProxySettings::intervalMinutes, 1, true},
        {"idle time-out that would overflow into none", "[POP3]\nIdleTimeout=2147484\n",
         &ProxySettings::idleTimeoutSeconds, defaults.idleTimeoutSeconds, true},
        {"idle time-out of a day", "[POP3]\nIdleTimeout=86400\n", &ProxySettings::idleTimeoutSeconds, 86400, false},
        {"no connections at all", "[POP3]\nMaxConnections=0\n", &ProxySettings::maxConnections,
         defaults.maxConnections, true},
        {"lock wait that would overflow", "[POP3]\nLockTimeout=3000000\n", &ProxySettings::lockWaitSeconds,
         defaults.lockWaitSeconds, true},
        {"remote time-out of zero", "[MultiPOP]\nTimeout=0\n", &ProxySettings::remoteTimeoutSeconds,
         defaults.remoteTimeoutSeconds, true},
        {"entries one at a time", "[MultiPOP]\nConcurrent=1\n", &ProxySettings::concurrentEntries, 1, false},
        {"no entry at a time", "[MultiPOP]\nConcurrent=0\n", &ProxySettings::concurrentEntries,
         defaults.concurrentEntries, true},
        {"entry deadline that would overflow", "[MultiPOP]\nEntryDeadline=3000000\n",
         &ProxySettings::entryDeadlineSeconds, defaults.entryDeadlineSeconds, true},
        {"short entry deadline", "[MultiPOP]\nEntryDeadline=5\n", &ProxySettings::entryDeadlineSeconds, 5, false},
        {"spool files beyond the usual descriptor limit", "[MultiPOP]\nOpenSpoolFiles=1024\n",
         &ProxySettings::openSpoolFiles, defaults.openSpoolFiles, true},
        {"greeting time-out", "[MultiPOP]\nGreetingTimeout=5\n", &ProxySettings::greetingTimeoutSeconds, 5, false},
        {"greeting time-out of zero", "[MultiPOP]\nGreetingTimeout=0\n", &ProxySettings::greetingTimeoutSeconds,
         defaults.greetingTimeoutSeconds, true},
        {"answer deadline of a day", "[multipop]\nanswerdeadline=86400\n", &ProxySettings::answerDeadlineSeconds,
         86400, false},
        {"answer deadline below its range", "[MultiPOP]\nAnswerDeadline=9\n", &ProxySettings::answerDeadlineSeconds,
         defaults.answerDeadlineSeconds, true},
        {"tiny line limit", "[POP3]\nMaxLineLength=4\n", &ProxySettings::maxLineBytes, defaults.maxLineBytes, true},
        {"log size past the index's reach", "[Logs]\nMaxSizeMB=5000\n", &ProxySettings::logMaxSizeMB,
         defaults.logMaxSizeMB, true},
        {"log size", "[Logs]\nMaxSizeMB=1\n", &ProxySettings::logMaxSizeMB, 1, false},
        {"no old logs kept", "[logs]\nkeptfiles=0\n", &ProxySettings::logKeptFiles, 0, false},
        {"TLS required", "[POP3]\nRequireTLS=1\n", &ProxySettings::requireTls, 1, false},
        {"TLS required with a word", "[POP3]\nRequireTLS=yes\n", &ProxySettings::requireTls, 0, true},
    };
    // Each row loads its own file, with its own warnings list, so one row's warnings never count
    // toward another's.
    for (const ValueCase &c : cases) {
        QStringList warnings;
        const ProxySettings s = load(c.ini, &warnings);
        EXPECT_EQ(s.*c.field, c.expected) << c.name;
        // This is an ASSERT rather than an EXPECT because the checks below read warnings.first(),
        // which needs the list to be non-empty when a warning is expected.
        ASSERT_EQ(warnings.size(), c.warned ? 1 : 0) << c.name << ": " << warnings.join('|').toStdString();
        if (c.warned) {
            // Index 0 is the section header, so index 1 is the key line. For example,
            // "[POP3]\nPort=pop3\n" gives "Port=pop3".
            const QString line = c.ini.split('\n').at(1);
            EXPECT_TRUE(warnings.first().startsWith(QStringLiteral("vazudid.ini: "))) << c.name;
            // The text after the first '=' is the rejected value; for "Port=pop3" the warning must
            // contain "pop3".
            EXPECT_TRUE(warnings.first().contains(line.section(QLatin1Char('='), 1))) << c.name;
            // The warning must end by naming the value kept. For "Port=0" that is the default
            // port; for "RequireTLS=yes" it is "; 0 is used".
            EXPECT_TRUE(warnings.first().contains(QStringLiteral("; %1 is used").arg(c.expected)))
                << c.name << ": " << warnings.first().toStdString();
        }
    }
}

TEST_F(ProxySettingsTest, CertificateAndKeyPathsAreTakenAsWritten)
{
    QStringList warnings;
    // The first key is in lower case with spaces around '=', and the second value is quoted and
    // contains a space. The expected results show that the spaces and quotes are dropped and the
    // inner space is kept.
    const ProxySettings s = load("[pop3]\ncertificatefile = tls/server.crt\nKeyFile=\"/etc/postwick/my key.pem\"\n",
                                 &warnings);
    EXPECT_EQ(s.certificateFile, QStringLiteral("tls/server.crt"));
    EXPECT_EQ(s.keyFile, QStringLiteral("/etc/postwick/my key.pem"));
    // Naming a certificate and a key leaves requireTls at 0 and raises no warning.
    EXPECT_EQ(s.requireTls, 0);
    EXPECT_EQ(warnings, QStringList());
}

TEST_F(ProxySettingsTest, InterfaceMustBeAnAddress)
{
    // Literal IPv4 and IPv6 addresses are taken as written. A host name, an empty value and an
    // octet above 255 all fall back to 127.0.0.1.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"0.0.0.0", QStringLiteral("0.0.0.0")},
        {"::1", QStringLiteral("::1")},
        {"localhost", QStringLiteral("127.0.0.1")},
        {"", QStringLiteral("127.0.0.1")},
        {"300.1.1.1", QStringLiteral("127.0.0.1")},
    };
    for (const auto &[value, expected] : cases) {
        QStringList warnings;
        const ProxySettings s = load("[POP3]\nInterface=" + value + "\n", &warnings);
        EXPECT_EQ(s.interface, expected) << value.toStdString();
        EXPECT_EQ(warnings.size(), expected == QString::fromLatin1(value) ? 0 : 1) << value.toStdString();
    }
}

} // namespace
} // namespace proxy
