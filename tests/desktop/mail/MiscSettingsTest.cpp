/*
 * Checks how MiscSettings::load reads misc.ini from a directory. Missing files and keys give
 * defaults. Timer minutes are brought into 15–55 at the nearest allowed step, so 17 goes to 15 and
 * 18 to 20, and hours are brought into 0–23. An unusable value gives a single warning naming the
 * offending key=value. Network seconds are not clamped: out of range they fall back to their
 * default with a warning. The last test checks that saveTimer rewrites the timer keys while
 * keeping comments and other sections, and that load reads them back.
 */
#include "desktop/mail/MiscSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using desktop::MiscSettings;

class MiscSettingsFile : public ::testing::Test {
protected:
    // Opening a QFile WriteOnly truncates it, so each call replaces the whole misc.ini; the loops
    // below rely on that to give each case only its own text.
    void write(const QByteArray &text) const
    {
        QFile file(QDir(dir.path()).filePath(QStringLiteral("misc.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Each test gets a fresh fixture and so a fresh, empty directory, which the missing-file test
    // depends on; the directory is deleted with the fixture.
    QTemporaryDir dir;
};

TEST_F(MiscSettingsFile, MissingFileGivesTheDefaults)
{
    QStringList warnings;
    const MiscSettings s = MiscSettings::load(dir.path(), &warnings);
    EXPECT_EQ(s.minutes, 15) << "the default 05 is brought to the lowest minutes";
    EXPECT_EQ(s.hours, 0);
    EXPECT_FALSE(s.enabled);
    // 15 minutes times 60000 ms gives 900000: the period is built from the adjusted minutes.
    EXPECT_EQ(s.timerPeriodMs(), 15 * 60000);
    EXPECT_EQ(s.webMailDomain, QStringLiteral("aol.com"));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MiscSettingsFile, ValuesAreClampedOrFallBackWithAWarning)
{
    // Each row is one misc.ini text, the values load must give, and the key=value that the single
    // warning must name. A bad value costs only its own key: after "minuts=ten", hours=3 is still
    // read.
    struct Case {
        const char *name;
        QByteArray file;
        int minutes;
        int hours;
        bool enabled;
        QString domain;
        QString warning; // what the one warning names; empty: none
    };
    const Case cases[] = {
        {"values in range", "[timer]\r\nminuts=25\r\nhours=02\r\nenable=1\r\n", 25, 2, true, "aol.com", {}},
        {"keys ignore letter case", "[TIMER]\nMinuts=30\nHOURS=1\nEnable=yes\n", 30, 1, true, "aol.com", {}},
        {"below the minutes brought up", "[timer]\nminuts=0\n", 15, 0, false, "aol.com", {}},
        {"above the minutes brought down", "[timer]\nminuts=90\n", 55, 0, false, "aol.com", {}},
        {"between steps to the nearest step", "[timer]\nminuts=17\n", 15, 0, false, "aol.com", {}},
        {"between steps, nearer the next", "[timer]\nminuts=18\n", 20, 0, false, "aol.com", {}},
        {"negative hours brought up", "[timer]\nhours=-3\n", 15, 0, false, "aol.com", {}},
        {"hours above 23 brought down", "[timer]\nhours=24\n", 15, 23, false, "aol.com", {}},
        {"minutes no number", "[timer]\nminuts=ten\nhours=3\n", 15, 3, false, "aol.com", "minuts=ten"},
        {"hours no number", "[timer]\nminuts=40\nhours=1h\n", 40, 0, false, "aol.com", "hours=1h"},
        {"a number too large for any clock", "[timer]\nminuts=99999999999\n", 15, 0, false, "aol.com",
         "minuts=99999999999"},
        {"enable neither yes nor no", "[timer]\nenable=maybe\n", 15, 0, false, "aol.com", "enable=maybe"},
        {"web-mail domain set", "[webmail]\ndomain=mail.example.org\n", 15, 0, false, "mail.example.org", {}},
        {"web-mail domain no host name", "[webmail]\ndomain=not a host\n", 15, 0, false, "aol.com",
         "domain=not a host"},
    };
    // Every case writes over the same file and collects warnings into a new list, so nothing
    // carries from one case to the next; SCOPED_TRACE labels a failure with the case name.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        QStringList warnings;
        const MiscSettings s = MiscSettings::load(dir.path(), &warnings);
        EXPECT_EQ(s.minutes, c.minutes);
        EXPECT_EQ(s.hours, c.hours);
        EXPECT_EQ(s.enabled, c.enabled);
        EXPECT_EQ(s.webMailDomain, c.domain);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 1);
            // Warnings start with the file name, then name the key and value as written.
            EXPECT_TRUE(warnings[0].startsWith(QLatin1String("misc.ini: "))) << warnings[0].toStdString();
            EXPECT_TRUE(warnings[0].contains(c.warning)) << warnings[0].toStdString();
        }
    }
}

// The bounds of a mail server's answers: seconds within their ranges, else the default.
TEST_F(MiscSettingsFile, NetworkBoundsAreRangeCheckedWithAWarning)
{
    // Unlike the timer values, these bounds are range-checked rather than clamped: 0 or 86401
    // falls back to the default 15 or 600, with a warning.
    struct Case {
        const char *name;
        QByteArray file;
        int greetingSeconds;
        int deadlineSeconds;
        QString warning; // what the one warning names; empty: none
    };
    const Case cases[] = {
        {"defaults", "", 15, 600, {}},
        {"both set, keys ignore letter case", "[Network]\ngreetingtimeout=5\nANSWERDEADLINE=3600\n", 5, 3600, {}},
        {"lowest values", "[network]\nGreetingTimeout=1\nAnswerDeadline=10\n", 1, 10, {}},
        {"highest values", "[network]\nGreetingTimeout=600\nAnswerDeadline=86400\n", 600, 86400, {}},
        {"greeting time-out of zero", "[network]\nGreetingTimeout=0\n", 15, 600, "GreetingTimeout=0"},
        {"deadline below its range", "[network]\nAnswerDeadline=9\n", 15, 600, "AnswerDeadline=9"},
        {"deadline beyond a day", "[network]\nAnswerDeadline=86401\n", 15, 600, "AnswerDeadline=86401"},
        {"no number", "[network]\nGreetingTimeout=fast\n", 15, 600, "GreetingTimeout=fast"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write(c.file);
        QStringList warnings;
        const MiscSettings s = MiscSettings::load(dir.path(), &warnings);
        EXPECT_EQ(s.greetingTimeoutSeconds, c.greetingSeconds);
        EXPECT_EQ(s.answerDeadlineSeconds, c.deadlineSeconds);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join(QLatin1Char('\n')).toStdString();
        } else {
            ASSERT_EQ(warnings.size(), 1);
            // Network warnings put "[network] " before the key=value as the file wrote it.
            EXPECT_TRUE(warnings[0].contains(QStringLiteral("[network] ") + c.warning)) << warnings[0].toStdString();
        }
    }
}

TEST_F(MiscSettingsFile, TimerIsWrittenBackAndOtherKeysStay)
{
    // A comment and another section are written first so the test can see that saveTimer keeps
    // them.
    write("; mine\n[webmail]\ndomain=mail.example.org\n");
    MiscSettings s;
    s.minutes = 45;
    s.hours = 3;
    s.enabled = true;
    s.saveTimer(dir.path());
    const MiscSettings read = MiscSettings::load(dir.path());
    EXPECT_EQ(read.minutes, 45);
    EXPECT_EQ(read.hours, 3);
    EXPECT_TRUE(read.enabled);
    // 45 × 60000 + 3 × 3600000 = 13,500,000 ms: minutes and hours add into one period.
    EXPECT_EQ(read.timerPeriodMs(), 45 * 60000 + 3 * 3600000);
    EXPECT_EQ(read.webMailDomain, QStringLiteral("mail.example.org"));
    QFile file(QDir(dir.path()).filePath(QStringLiteral("misc.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.startsWith("; mine\n")) << text.toStdString();
    // Hours are written zero-padded to two digits, so 3 becomes 03.
    EXPECT_TRUE(text.contains("hours=03")) << text.toStdString();
}

} // namespace
