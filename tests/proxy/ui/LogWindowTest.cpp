/*
 * Drives the log window against a real TLogger that writes into the fixture's data folder. Lines
 * are written through the logger, the window is polled by calling timerTick directly, and the list
 * widget lbLog is read back. The fixture builds the logger before the window, so the window can
 * open on lines that already exist, and tears them down in reverse order. The cases cover the
 * lines shown at startup, the line cap, rotation, error and warning marking, the auto-update and
 * clear actions, and the trimmedLogLine helper.
 */
#include "UiTestSupport.h"

#include "proxy/Logger.h"
#include "proxy/ui/LogWindow.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QTest>

namespace proxy::uitest {

namespace {

class LogWindowTest : public DataFolderFixture {
protected:
    void SetUp() override
    {
        DataFolderFixture::SetUp();
        logger = std::make_unique<TLogger>(dataFolder());
        openWindow();
    }

    void openWindow()
    {
        // Each reopen replaces the window and looks up lbLog again, because the old list pointer
        // dies with the old window.
        window = std::make_unique<TfrmLog>(dataFolder(), nullptr);
        window->show();
        lines = child<QListWidget>(window.get(), "lbLog");
    }

    void TearDown() override
    {
        window.reset();
        logger.reset();
        DataFolderFixture::TearDown();
    }

    void logLines(int first, int last)
    {
        for (int i = first; i <= last; ++i)
            logger->Log(LogKind::Info, LogSource::Mpop, {qint64(i)}, QStringLiteral("line %d"));
    }

    // The text of each shown line after the time, kind, thread and source tags.
    QStringList shownTexts() const
    {
        QStringList texts;
        for (int i = 0; i < lines->count(); ++i)
            texts.append(lines->item(i)->text().section(QStringLiteral("[MPOP]   "), 1));
        return texts;
    }

    static QStringList expectedLines(int first, int last)
    {
        QStringList texts;
        for (int i = first; i <= last; ++i)
            texts.append(QStringLiteral("line %1").arg(i));
        return texts;
    }

    std::unique_ptr<TLogger> logger;
    std::unique_ptr<TfrmLog> window;
    QListWidget *lines = nullptr;
};

TEST_F(LogWindowTest, ShowsNewRecordsWithTheNewestSelected)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Log"));
    // A tick on an empty log must add nothing.
    window->timerTick();
    EXPECT_EQ(lines->count(), 0);
    logLines(1, 3);
    window->timerTick();
    EXPECT_EQ(shownTexts(), expectedLines(1, 3));
    // Three lines fill rows 0 to 2, so the newest one is row 2.
    EXPECT_EQ(lines->currentRow(), 2);
    EXPECT_TRUE(lines->item(2)->isSelected());
}

// What led up to now is there to read as soon as the window opens.
TEST_F(LogWindowTest, OpensWithTheLatestLinesAlreadyShown)
{
    const struct {
        int written;
        int firstShown;
    } cases[] = {{3, 1}, {TfrmLog::MaxLines, 1}, {TfrmLog::MaxLines + 120, 121}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        // Window and logger go first and then both files, so each case starts from an empty log
        // and not from the previous case's lines.
        window.reset();
        logger.reset();
        QFile::remove(TLogger::logFilePath(dataFolder()));
        QFile::remove(TLogger::indexFilePath(dataFolder()));
        logger = std::make_unique<TLogger>(dataFolder());
        logLines(1, c.written);
        openWindow();
        EXPECT_EQ(shownTexts(), expectedLines(c.firstShown, c.written));
        EXPECT_EQ(lines->currentRow(), lines->count() - 1);
        // A line written after opening must still follow, so the lines shown at open must leave
        // the window reading from the right point.
        logLines(c.written + 1, c.written + 1);
        window->timerTick();
        EXPECT_EQ(shownTexts().last(), QStringLiteral("line %1").arg(c.written + 1));
    }
}

TEST_F(LogWindowTest, ErrorAndWarningLinesAreMarked)
{
    logger->LogText(LogKind::Info, LogSource::Mpop, QStringLiteral("fetched"));
    logger->LogText(LogKind::Error, LogSource::Mpop, QStringLiteral("cannot connect"));
    logger->LogText(LogKind::Warning, LogSource::Mpop, QStringLiteral("slow server"));
    // Marking follows the record's kind, not its text: this Info line contains the word but must
    // stay plain.
    logger->LogText(LogKind::Info, LogSource::Mpop, QStringLiteral("[Error] in the text is no error"));
    window->timerTick();
    ASSERT_EQ(shownTexts(), (QStringList{"fetched", "cannot connect", "slow server", "[Error] in the text is no error"}));

    const QColor plain = lines->item(0)->foreground().color();
    const QColor error = lines->item(1)->foreground().color();
    const QColor warning = lines->item(2)->foreground().color();
    EXPECT_TRUE(lines->item(0)->icon().isNull());
    EXPECT_FALSE(lines->item(1)->icon().isNull());
    EXPECT_FALSE(lines->item(2)->icon().isNull());
    EXPECT_TRUE(lines->item(3)->icon().isNull());
    EXPECT_NE(error, plain);
    // Red must be more than twice green. Pure red (255,0,0) passes; orange (255,165,0) fails,
    // because 255 is not greater than 330.
    EXPECT_GT(error.red(), 2 * error.green()) << "error lines are red";
    EXPECT_NE(warning, error);
    EXPECT_NE(warning, plain);
    EXPECT_EQ(lines->item(3)->foreground().color(), plain);
}

// The logger rotates log.txt under the open window; no line is lost or shown twice.
TEST_F(LogWindowTest, FollowsTheLogAcrossARotation)
{
    // A 1024-byte limit with one rotated file kept makes 60 short lines rotate log.txt while the
    // window follows it; the rotated file checked at the end shows that a rotation happened.
    logger->setRotation(1024, 1);
    for (int first = 1; first <= 60; first += 4) {
        logLines(first, first + 3);
        window->timerTick();
    }
    EXPECT_EQ(shownTexts(), expectedLines(1, 60));
    EXPECT_TRUE(QFileInfo::exists(TLogger::rotatedLogFilePath(dataFolder(), 1)));
}

TEST_F(LogWindowTest, FollowsTheLogOnItsTimer)
{
    logLines(1, 1);
    // There is no manual tick here; the window's own timer must show the line within three
    // intervals.
    EXPECT_TRUE(QTest::qWaitFor([this] { return lines->count() == 1; }, 3 * TfrmLog::TimerIntervalMs));
}

TEST_F(LogWindowTest, KeepsTheLatestLinesOneOverItsLimit)
{
    const struct {
        int written;
        int firstShown;
    } cases[] = {{500, 1}, {501, 1}, {502, 2}, {620, 120}};
    int writtenSoFar = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.written);
        // Only the lines after writtenSoFar are written before each tick.
        logLines(writtenSoFar + 1, c.written);
        writtenSoFar = c.written;
        window->timerTick();
        EXPECT_EQ(shownTexts(), expectedLines(c.firstShown, c.written));
        EXPECT_EQ(lines->currentRow(), lines->count() - 1);
    }
}

TEST_F(LogWindowTest, LinesWrittenWhileAutoUpdateIsOffNeverAppear)
{
    auto *autoUpdate = child<QAction>(window.get(), "actAutoUpdate");
    EXPECT_TRUE(autoUpdate->isChecked());
    logLines(1, 2);
    window->timerTick();
    autoUpdate->trigger();
    EXPECT_FALSE(window->autoUpdate());
    logLines(3, 5);
    window->timerTick();
    EXPECT_EQ(shownTexts(), expectedLines(1, 2));
    autoUpdate->trigger();
    logLines(6, 7);
    window->timerTick();
    EXPECT_EQ(shownTexts(), (QStringList{"line 1", "line 2", "line 6", "line 7"}));
}

TEST_F(LogWindowTest, ClearWindowEmptiesTheListAndLaterLinesFollow)
{
    logLines(1, 4);
    window->timerTick();
    child<QAction>(window.get(), "actClearWindow")->trigger();
    EXPECT_EQ(lines->count(), 0);
    logLines(5, 5);
    window->timerTick();
    EXPECT_EQ(shownTexts(), expectedLines(5, 5));
}

TEST_F(LogWindowTest, ShowsEachRecordTrimmed)
{
    // The trailing tab and control character are trimmed, while the leading tag keeps the line
    // starting with '['.
    logger->LogText(LogKind::Info, LogSource::Mpop, QStringLiteral("padded text \t\x01"));
    window->timerTick();
    ASSERT_EQ(lines->count(), 1);
    EXPECT_TRUE(lines->item(0)->text().startsWith(u'['));
    EXPECT_TRUE(lines->item(0)->text().endsWith(QStringLiteral("padded text")));
}

struct TrimCase {
    const char *name;
    QString record;
    QString shown;
};

class LogLineTrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(LogLineTrimTest, RemovesBlanksAndControlCharactersAtBothEnds)
{
    EXPECT_EQ(trimmedLogLine(GetParam().record), GetParam().shown);
}

// Only the ends are trimmed: blanks, tabs, CR, escape and \x7f go there, but the \x7f and \x01
// between words stay. A record made only of such characters trims to an empty string.
INSTANTIATE_TEST_SUITE_P(
    Records, LogLineTrimTest,
    ::testing::Values(TrimCase{"Plain", QStringLiteral("[x] text"), QStringLiteral("[x] text")},
                      TrimCase{"Blanks", QStringLiteral("  [x] text  "), QStringLiteral("[x] text")},
                      TrimCase{"Controls", QStringLiteral("\x02\t[x] a\x7f b\r\x1b"), QStringLiteral("[x] a\x7f b")},
                      TrimCase{"Inner", QStringLiteral("a \x01 b"), QStringLiteral("a \x01 b")},
                      TrimCase{"OnlyControls", QStringLiteral("\x01\x02 \x7f"), QString()},
                      TrimCase{"Empty", QString(), QString()}),
    [](const ::testing::TestParamInfo<TrimCase> &info) { return std::string(info.param.name); });

} // namespace

} // namespace proxy::uitest
