/*
 * Checks how a complaint text is built from an error template. fillErrorTemplate swaps each
 * %-placeholder for a field of ErrorMessageValues, one placeholder after another. bareAddress cuts
 * the address out of a sender line, and dateText writes a time in the system locale.
 * loadErrorTemplate reads the template file from a folder and drops its first line; when the file
 * is missing it writes the default template there. fakeDeliveryFailure fills a template and adds
 * the envelope sender and recipient of a bounce. Each file test runs in a fresh temporary folder
 * and checks both the returned text and the bytes on disk.
 */
#include "desktop/complaints/ErrorTemplate.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <stdexcept>

using namespace complaints;

namespace {

const ErrorMessageValues values{QStringLiteral("pop.example.org"), QStringLiteral("bob"),
                                QStringLiteral("Win Now <winner@spam.example>"), QStringLiteral("03.05.2024 14:07:09"),
                                QStringLiteral("Subject: win\r\n\r\nbody")};

// One row of the parameterised fill test. name is also the gtest case name, through the lambda at
// INSTANTIATE_TEST_SUITE_P, so it must stay unique and a valid identifier.
struct FillCase {
    const char *name;
    QString errorTemplate;
    ErrorMessageValues values;
    QString expected;
};

// Lets gtest print a failing case by its name instead of the raw bytes of the struct.
void PrintTo(const FillCase &c, std::ostream *out)
{
    *out << c.name;
}

// Copies of the shared values with one field changed, so that each case states only what differs.
ErrorMessageValues withSender(const QString &sender)
{
    ErrorMessageValues changed = values;
    changed.sender = sender;
    return changed;
}

ErrorMessageValues withMessage(const QString &message)
{
    ErrorMessageValues changed = values;
    changed.messageText = message;
    return changed;
}

// A placeholder is matched as a prefix, with no word boundary after it. In "%POP3X %MSGS" with the
// message "m", the placeholders end before X and S, which gives "pop.example.orgX mS".
const FillCase fillCases[] = {
    {"EveryPlaceholder", QStringLiteral("%POP3|%SPAMER|%DATETIME|%EMAIL|%MSG"), values,
     QStringLiteral("pop.example.org|winner@spam.example|03.05.2024 14:07:09|bob@pop.example.org|"
                    "Subject: win\r\n\r\nbody")},
    {"EveryOccurrence", QStringLiteral("<%EMAIL> <%EMAIL>... %POP3 %POP3"), values,
     QStringLiteral("<bob@pop.example.org> <bob@pop.example.org>... pop.example.org pop.example.org")},
    {"LetterCaseIgnored", QStringLiteral("%pop3 %Spamer %dateTime %eMail %msg"), values,
     QStringLiteral("pop.example.org winner@spam.example 03.05.2024 14:07:09 bob@pop.example.org "
                    "Subject: win\r\n\r\nbody")},
    {"LongerWordAfterAPlaceholder", QStringLiteral("%POP3X %MSGS"), withMessage(QStringLiteral("m")),
     QStringLiteral("pop.example.orgX mS")},
    {"PlainAddressIsItsOwnBareAddress", QStringLiteral("To: %SPAMER"), withSender(QStringLiteral(" winner@spam.example ")),
     QStringLiteral("To: winner@spam.example")},
    // The message goes in last: what looks like a placeholder in it stays.
    {"MessageHoldingPlaceholdersStaysAsItIs", QStringLiteral("%MSG"),
     withMessage(QStringLiteral("%POP3 %spamer %DATETIME %Email %MSG")),
     QStringLiteral("%POP3 %spamer %DATETIME %Email %MSG")},
    // A value is searched by the placeholders after its own, not by its own or earlier ones.
    {"SenderHoldingALaterPlaceholder", QStringLiteral("To: %SPAMER"), withSender(QStringLiteral("<%datetime@x>")),
     QStringLiteral("To: 03.05.2024 14:07:09@x")},
    {"SenderHoldingAnEarlierPlaceholder", QStringLiteral("To: %SPAMER"), withSender(QStringLiteral("<%POP3@x>")),
     QStringLiteral("To: %POP3@x")},
    {"ValueHoldingItsOwnPlaceholder", QStringLiteral("%SPAMER"), withSender(QStringLiteral("<%spamer%SPAMER>")),
     QStringLiteral("%spamer%SPAMER")},
    {"NoPlaceholder", QStringLiteral("plain text"), values, QStringLiteral("plain text")},
};

class FillErrorTemplateTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillErrorTemplateTest, ReplacesInTheOrderGiven)
{
    // Each case runs through fillErrorTemplate alone; the order of replacement shows only in the
    // cases whose values hold placeholders.
    EXPECT_EQ(fillErrorTemplate(GetParam().errorTemplate, GetParam().values), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Templates, FillErrorTemplateTest, ::testing::ValuesIn(fillCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The date as the system shows it, the time left out at midnight exactly.
TEST(DateTextTest, ShortDateAndLongTimeWithoutTheTimeAtMidnight)
{
    // The expected texts are built with the same system locale, so the test holds whatever locale
    // the machine runs in.
    const QLocale locale = QLocale::system();
    const QDate day(2026, 3, 1);
    EXPECT_EQ(complaints::dateText(QDateTime(day, QTime(0, 0))), locale.toString(day, QLocale::ShortFormat));
    const QTime evening(21, 5, 7);
    EXPECT_EQ(complaints::dateText(QDateTime(day, evening)),
              locale.toString(day, QLocale::ShortFormat) + QLatin1Char(' ') + locale.toString(evening, QLocale::LongFormat));
    // One second past midnight already counts as a time of day; only 00:00:00 exactly drops it.
    EXPECT_EQ(complaints::dateText(QDateTime(day, QTime(0, 0, 1))),
              locale.toString(day, QLocale::ShortFormat) + QLatin1Char(' ')
                  + locale.toString(QTime(0, 0, 1), QLocale::LongFormat));
    // An invalid, default-built QDateTime gives an empty text.
    EXPECT_EQ(complaints::dateText(QDateTime()), QString());
}

TEST(BareAddressTest, TakesTheTextBetweenTheFirstAngleBrackets)
{
    // By rule: a bracketed address gives the text inside the first pair of brackets, trimmed, and
    // with no brackets the whole text is trimmed. An unclosed '<' gives what follows it, and a
    // lone '>' gives what precedes it. A second bracketed address is ignored, and empty brackets
    // or empty text give an empty string.
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("Win Now <winner@spam.example>"), QStringLiteral("winner@spam.example")},
        {QStringLiteral("winner@spam.example"), QStringLiteral("winner@spam.example")},
        {QStringLiteral("  winner@spam.example\t"), QStringLiteral("winner@spam.example")},
        {QStringLiteral("< winner@spam.example >"), QStringLiteral("winner@spam.example")},
        {QStringLiteral("Name <a@spam.example"), QStringLiteral("a@spam.example")},
        {QStringLiteral("a@spam.example> trailing"), QStringLiteral("a@spam.example")},
        {QStringLiteral("x <a@one.example> <b@two.example>"), QStringLiteral("a@one.example")},
        {QStringLiteral("<>"), QString()},
        {QString(), QString()},
    };
    // The streamed text names the failing input, since all cases share one test.
    for (const auto &[text, address] : cases)
        EXPECT_EQ(bareAddress(text), address) << qPrintable(text);
}

// The default template filled with the shared values, in CRLF line ends. It ends with the message
// itself, with no line end added after it.
const QString defaultsFilled = QStringLiteral(
    "From: Mail Delivery Subsystem <MAILER-DAEMON@pop.example.org>\r\n"
    "To: winner@spam.example\r\n"
    "Subject: Returned mail: User unknown\r\n"
    "\r\n"
    "\r\n"
    "The original message was received at 03.05.2024 14:07:09\r\n"
    "\r\n"
    "   ----- The following addresses had permanent fatal errors -----\r\n"
    "<bob@pop.example.org>\r\n"
    "\r\n"
    "   ----- Transcript of session follows -----\r\n"
    "... while talking to pop.example.org:\r\n"
    ">>> RCPT To:<bob@pop.example.org>\r\n"
    "<<< 550 <bob@pop.example.org>... User unknown\r\n"
    "550 <bob@pop.example.org>... User unknown\r\n"
    "\r\n"
    "--- Below this line is a copy of the message.\r\n"
    "\r\n"
    "Subject: win\r\n\r\nbody");

// Each test gets its own QTemporaryDir, removed with the fixture, so a written template never
// reaches another test.
class ErrorTemplateFileTest : public ::testing::Test {
protected:
    QString filePath() const { return m_dir.filePath(QLatin1String(ErrorTemplateFileName)); }
    void writeFile(const QByteArray &bytes)
    {
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A failed ASSERT here ends only this helper; the calling test goes on.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray readFile() const
    {
        QFile file(filePath());
        // A file that is missing or cannot be opened reads as "(missing)". No case expects that
        // text, so a test that looks for the file fails visibly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }

    QTemporaryDir m_dir;
};

TEST_F(ErrorTemplateFileTest, MissingFileIsWrittenWithTheDefaultsAfterAnEmptyFirstLine)
{
    // The folder starts empty, so this first load writes the defaults.
    const QString loaded = loadErrorTemplate(m_dir.path());
    EXPECT_EQ(fakeDeliveryFailure(loaded, values).text, defaultsFilled);
    const QByteArray written = readFile();
    // On disk the template has LF line ends and an empty first line, which loading drops. Loading
    // gives the line ends back as CRLF, as defaultsFilled shows.
    EXPECT_TRUE(written.startsWith("\nFrom: Mail Delivery Subsystem <MAILER-DAEMON@%POP3>\nTo: %SPAMER\n")) << written.constData();
    EXPECT_TRUE(written.endsWith("\n--- Below this line is a copy of the message.\n\n%MSG\n")) << written.constData();
    // The 20 line ends are: the empty first line, the 17 lines down to the copy notice, the empty
    // line after it, and the one that ends %MSG. That last one does not reach the loaded template.
    EXPECT_EQ(written.count('\n'), 20);
    // Read again, the written file gives the same template.
    EXPECT_EQ(loadErrorTemplate(m_dir.path()), loaded);
}

TEST_F(ErrorTemplateFileTest, FirstLineOfAFileIsLeftOut)
{
    // Any line end ends the first line: CRLF, LF, or a lone CR as in the third case. The other
    // line ends come back as CRLF, and a trailing one is dropped. A file of one line, or an empty
    // file, gives an empty template, and the bytes are read as UTF-8.
    const std::pair<QByteArray, QString> cases[] = {
        {"ignored subject\r\nTo: %SPAMER\r\n\r\n%MSG\r\n", QStringLiteral("To: %SPAMER\r\n\r\n%MSG")},
        {"\nline one\nline two", QStringLiteral("line one\r\nline two")},
        {"subject\rGr\xC3\xBC\xC3\x9F" "e\r", QStringLiteral("Gr\u00FC\u00DFe")},
        {"only a subject\n", QString()},
        {"", QString()},
    };
    for (const auto &[bytes, expected] : cases) {
        writeFile(bytes);
        EXPECT_EQ(loadErrorTemplate(m_dir.path()), expected) << bytes.constData();
        EXPECT_EQ(readFile(), bytes) << "an existing file is never written";
    }
}

TEST_F(ErrorTemplateFileTest, UnreadableFileIsAnErrorAndStays)
{
    // A folder with the template's name exists but cannot be read as a file, so loading must throw
    // instead of writing the defaults over it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QLatin1String(ErrorTemplateFileName)));
    try {
        loadErrorTemplate(m_dir.path());
        FAIL() << "read a folder as the template";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("cannot read ") + filePath()))
            << error.what();
    }
    // The folder is left in place; the error path removes nothing.
    EXPECT_TRUE(QFileInfo(filePath()).isDir());
}

TEST_F(ErrorTemplateFileTest, MissingFileThatCannotBeWrittenIsAnError)
{
    // A plain file passed as the folder makes the template missing and its path unwritable, so
    // writing the defaults fails.
    const QString notAFolder = m_dir.filePath(QStringLiteral("plain-file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        loadErrorTemplate(notAFolder);
        FAIL() << "wrote into a file as if it were a folder";
    } catch (const std::runtime_error &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("cannot write "))) << error.what();
    }
}

TEST(FakeDeliveryFailureTest, ComesFromTheHostsMailSystemAndGoesToTheBareSender)
{
    // The template fills as in fillErrorTemplate. The envelope sender is MAILER-DAEMON at the POP3
    // host, and the recipient is the bare address of the sender line, not the whole "Win Now
    // <...>" text.
    const FakeDeliveryFailure failure = fakeDeliveryFailure(QStringLiteral("To: %SPAMER\r\n\r\n%MSG"), values);
    EXPECT_EQ(failure.envelopeSender, QStringLiteral("MAILER-DAEMON@pop.example.org"));
    EXPECT_EQ(failure.recipient, QStringLiteral("winner@spam.example"));
    EXPECT_EQ(failure.text, QStringLiteral("To: winner@spam.example\r\n\r\nSubject: win\r\n\r\nbody"));
}

} // namespace
