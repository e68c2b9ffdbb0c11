/*
 * Tests the text of each record TLogger writes. Each record has a header of the time, the kind
 * tag, the calling thread's id and the source tag, followed by the formatted text, with one record
 * per source line. Parameterized cases cover every kind and source, including values outside the
 * enums, and placeholder handling in Log and LogText. Other tests check that the thread id belongs
 * to the calling thread, and that without an injected clock the local time and zone offset are
 * stamped. They also check that records can be mirrored to an echo device or to stderr with LF
 * endings.
 */
#include "LogTestSupport.h"

#include "platform/os/ThreadId.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QRegularExpression>

#include <ctime>
#include <thread>

namespace {

QString threadTag()
{
    // Builds the "[id] " part for the current thread; each test calls it on the thread that did
    // the logging.
    return QLatin1Char('[') + QString::number(os::currentThreadId()) + QLatin1StringView("] ");
}

struct TagCase {
    const char *name;
    LogKind kind;
    LogSource source;
    QString kindTag;
    QString sourceTag;
};

class LoggerTagTest : public LoggerTestBase, public ::testing::WithParamInterface<TagCase> {};

TEST_P(LoggerTagTest, WritesTimeKindThreadSourceAndText)
{
    const TagCase &c = GetParam();
    // The fixed clock makes the time part constant, so the whole line can be compared.
    makeLogger()->Log(c.kind, c.source, {QStringLiteral("+OK Postwick v1.0 Ready")}, QStringLiteral("XMIT: %s"));
    const QString expected = QStringLiteral("[Tue, 5 Mar 2024 07:08:09 +0100] ") + c.kindTag + threadTag()
                             + c.sourceTag + QStringLiteral("XMIT: +OK Postwick v1.0 Ready");
    EXPECT_EQ(logLines(folder()), QStringList{expected});
}

// Known tags are padded to nine characters ("[Info]   ", "[Error]  ", "[SMTP]   "), while
// "[Warning]" already fills them. Values outside the enums, such as kind 3 or source 0, expect an
// empty tag with no padding.
const TagCase TagCases[] = {
    {"NoneSmtp", LogKind::None, LogSource::Smtp, QStringLiteral("[None]   "), QStringLiteral("[SMTP]   ")},
    {"WarningPop3", LogKind::Warning, LogSource::Pop3, QStringLiteral("[Warning]"), QStringLiteral("[POP3]   ")},
    {"ErrorMpop", LogKind::Error, LogSource::Mpop, QStringLiteral("[Error]  "), QStringLiteral("[MPOP]   ")},
    {"InfoPop3", LogKind::Info, LogSource::Pop3, QStringLiteral("[Info]   "), QStringLiteral("[POP3]   ")},
    {"UnknownKind3", static_cast<LogKind>(3), LogSource::Pop3, QString(), QStringLiteral("[POP3]   ")},
    {"UnknownKind8", static_cast<LogKind>(8), LogSource::Smtp, QString(), QStringLiteral("[SMTP]   ")},
    {"UnknownSource0", LogKind::Info, static_cast<LogSource>(0), QStringLiteral("[Info]   "), QString()},
    {"UnknownSource3", LogKind::Error, static_cast<LogSource>(3), QStringLiteral("[Error]  "), QString()},
    {"BothUnknown", static_cast<LogKind>(0xFFFFFFFF), static_cast<LogSource>(8), QString(), QString()},
};

INSTANTIATE_TEST_SUITE_P(KindsAndSources, LoggerTagTest, ::testing::ValuesIn(TagCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct PlaceholderCase {
    const char *name;
    bool logText;  // LogText(format) instead of Log(args, format)
    LogArgs args;
    QString format;
    QStringList texts;
};

class LoggerPlaceholderTest : public LoggerTestBase, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(LoggerPlaceholderTest, WritesOneRecordPerLineWithTheArgumentsApplied)
{
    const PlaceholderCase &c = GetParam();
    auto logger = makeLogger();
    if (c.logText)
        logger->LogText(LogKind::Info, LogSource::Mpop, c.format);
    else
        logger->Log(LogKind::Info, LogSource::Mpop, c.args, c.format);

    // Every record from one call shares this header, and only the text after it differs.
    const QString prefix = QStringLiteral("[Tue, 5 Mar 2024 07:08:09 +0100] [Info]   ") + threadTag()
                           + QStringLiteral("[MPOP]   ");
    QStringList expected;
    for (const QString &text : c.texts)
        expected.append(prefix + text);
    EXPECT_EQ(logLines(folder()), expected);
}

// Uppercase %S and %D work like %s and %d, and extra arguments are ignored. A trailing CR LF adds
// no empty record, while an empty format gives one. LogText removes only the first %s or %S of
// each line and leaves %d untouched.
const PlaceholderCase PlaceholderCases[] = {
    {"TwoLinesOneTextArgument", false, {QStringLiteral("pop.example.org")},
     QStringLiteral("Connecting to %s\r\nstill waiting for %s"),
     {QStringLiteral("Connecting to pop.example.org"), QStringLiteral("still waiting for pop.example.org")}},
    {"IntegerArgument", false, {qint64(3)}, QStringLiteral("%d messages on server"),
     {QStringLiteral("3 messages on server")}},
    {"UpperCasePlaceholders", false, {QStringLiteral("bob"), qint64(12)}, QStringLiteral("%S has %D"),
     {QStringLiteral("bob has 12")}},
    {"MissingPlaceholders", false, {QStringLiteral("x"), qint64(1)}, QStringLiteral("Collector started"),
     {QStringLiteral("Collector started")}},
    {"ThreeKindsOfBreaks", false, {qint64(7)}, QStringLiteral("a %d\rb %d\nc %d\r\n"),
     {QStringLiteral("a 7"), QStringLiteral("b 7"), QStringLiteral("c 7")}},
    {"EmptyFormatIsOneEmptyRecord", false, {}, QString(), {QString()}},
    {"LogTextRemovesFirstPercentS", true, {}, QStringLiteral("RECV: %S ok %s"), {QStringLiteral("RECV:  ok %s")}},
    {"LogTextWithoutPlaceholdersUnchanged", true, {}, QStringLiteral("RECV: +OK 2 320 %d"),
     {QStringLiteral("RECV: +OK 2 320 %d")}},
    {"LogTextEachLine", true, {}, QStringLiteral("one %s\r\ntwo %s"), {QStringLiteral("one "), QStringLiteral("two ")}},
};

INSTANTIATE_TEST_SUITE_P(Formats, LoggerPlaceholderTest, ::testing::ValuesIn(PlaceholderCases),
                         [](const auto &info) { return std::string(info.param.name); });

class LoggerThreadTest : public LoggerTestBase {};

TEST_F(LoggerThreadTest, RecordCarriesTheKernelIdOfTheCallingThread)
{
    auto logger = makeLogger();
    logger->LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("main"));
    quint64 workerId = 0;
    // workerId is written on the worker thread and read only after join.
    std::thread worker([&] {
        workerId = os::currentThreadId();
        logger->LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("worker"));
    });
    worker.join();

    // The group takes the digits in the third bracket, after the time tag matched by [^]]+.
    const QRegularExpression idPattern(QStringLiteral(R"(^\[[^]]+\] \[Info\]   \[(\d+)\] )"));
    const QStringList lines = logLines(folder());
    ASSERT_EQ(lines.size(), 2);
    const quint64 mainId = idPattern.match(lines.at(0)).captured(1).toULongLong();
    EXPECT_EQ(mainId, os::currentThreadId());
    EXPECT_EQ(idPattern.match(lines.at(1)).captured(1).toULongLong(), workerId);
    // The two ids must differ, so the id cannot be a per-process value.
    EXPECT_NE(workerId, mainId);
#if defined(Q_OS_LINUX)
    // The kernel numbers a process's first thread with the process id.
    EXPECT_EQ(mainId, quint64(QCoreApplication::applicationPid()));
#endif
}

#if defined(Q_OS_UNIX)
// Without an injected clock the records carry the local time of the process's zone.
class LoggerLocalTimeTest : public LoggerTestBase {
protected:
    void SetUp() override
    {
        // Both the value and whether TZ was set are saved, so TearDown can restore it or unset it
        // exactly.
        m_savedTz = qgetenv("TZ");
        m_hadTz = qEnvironmentVariableIsSet("TZ");
        // In a POSIX TZ string the sign is inverted, so "-05:30" is 5:30 ahead of UTC and stamps
        // must end in +0530.
        qputenv("TZ", "XST-05:30");
        // tzset makes the C library reread TZ; TearDown calls it again after restoring.
        tzset();
    }
    void TearDown() override
    {
        if (m_hadTz)
            qputenv("TZ", m_savedTz);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_savedTz;
    bool m_hadTz = false;
};

TEST_F(LoggerLocalTimeTest, StampsTheLocalTimeWithItsOffset)
{
    // The stamp has whole-second resolution, so the window is widened by a second on each side.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    TLogger(folder()).LogText(LogKind::Warning, LogSource::Smtp, QStringLiteral("hello"));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);

    const QStringList lines = logLines(folder());
    ASSERT_EQ(lines.size(), 1);
    const QRegularExpression pattern(QStringLiteral(
        R"(^\[((?:Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} (?:Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
        R"(\d{4} \d\d:\d\d:\d\d \+0530)\] \[Warning\]\[\d+\] \[SMTP\]   hello$)"));
    const QRegularExpressionMatch match = pattern.match(lines.first());
    ASSERT_TRUE(match.hasMatch()) << lines.first().toStdString();
    // The stamp is parsed back as RFC 2822 into an instant, so it can be compared with the UTC
    // window.
    const QDateTime stamped = QDateTime::fromString(match.captured(1), Qt::RFC2822Date);
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);
}
#endif

class LoggerEchoTest : public LoggerTestBase {};

TEST_F(LoggerEchoTest, MirrorsEachRecordToTheEchoDeviceWithLf)
{
    QBuffer echo;
    echo.open(QIODevice::WriteOnly);
    auto logger = makeLogger();
    // Only records logged while the device is set are mirrored; clearing it with nullptr stops the
    // echo.
    logger->setEchoDevice(&echo);
    logger->Log(LogKind::Error, LogSource::Mpop, {QStringLiteral("Grüße")}, QStringLiteral("a %s\r\nb"));
    logger->setEchoDevice(nullptr);
    logger->LogText(LogKind::Error, LogSource::Mpop, QStringLiteral("not echoed"));

    const QString prefix = QStringLiteral("[Tue, 5 Mar 2024 07:08:09 +0100] [Error]  ") + threadTag()
                           + QStringLiteral("[MPOP]   ");
    // The echo gets UTF-8 text with LF line ends instead of CR LF, one line per record.
    EXPECT_EQ(QString::fromUtf8(echo.data()), prefix + QStringLiteral("a Grüße\n") + prefix + QStringLiteral("b\n"));
    // log.txt gets all three records, including the one that was not echoed.
    EXPECT_EQ(logLines(folder()).size(), 3);
}

TEST_F(LoggerEchoTest, EchoesToStderrWhenAskedEvenWithoutFiles)
{
    // A plain file named Logs blocks the folder, so the logger cannot open its files.
    QFile blocker(folder() + QStringLiteral("/Logs"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TLogger logger(folder());
    logger.setClock(fixedLogTime);
    ASSERT_FALSE(logger.isWriting());

    logger.setEchoToStderr(true);
    ::testing::internal::CaptureStderr();
    // The stderr echo still works while the logger writes no files.
    logger.LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("to the console"));
    logger.setEchoToStderr(false);
    // Logged after the echo is turned off, this record must not appear in the captured text.
    logger.LogText(LogKind::Info, LogSource::Pop3, QStringLiteral("silent"));
    const std::string captured = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(QString::fromStdString(captured), QStringLiteral("[Tue, 5 Mar 2024 07:08:09 +0100] [Info]   ")
                                                    + threadTag() + QStringLiteral("[POP3]   to the console\n"));
}

} // namespace
