/*
 * Tests two functions of the mail client command module. splitCommandWords splits a command into
 * words like a shell and expands references through a lookup function. startMailClient takes the
 * bracketed command out of a mail client description, splits it and passes it to a program
 * launcher. The split rows use a fixed fake environment through lookUp. The start rows use a
 * RecordingProgramLauncher, whose succeeds flag decides the launch result and whose started list
 * records each program with its arguments. Two system tests start real programs.
 */
#include "platform/os/MailClientCommand.h"
#include "platform/os/RecordingProgramLauncher.h"

#include "integration/support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

using namespace os;

namespace {

// A fake environment; EMPTY is set but null, while names absent from it also come back empty
// through lookUp.
const QMap<QString, QString> environment{
    {QStringLiteral("HOME"), QStringLiteral("/home/bob")},
    {QStringLiteral("MAILER"), QStringLiteral("thunderbird -compose")},
    {QStringLiteral("SPACED"), QStringLiteral("  a  b  ")},
    {QStringLiteral("QUOTES"), QStringLiteral("'x' \"y\" \\z")},
    {QStringLiteral("ProgramFiles"), QStringLiteral("/opt/Program Files")},
    {QStringLiteral("EMPTY"), QString()},
};

// QMap::value returns a default-constructed QString for a missing name, which the
// UnknownNameIsEmpty row relies on.
QString lookUp(const QString &name)
{
    return environment.value(name);
}

struct WordsCase {
    const char *name;
    QString command;
    QStringList words;
    QString expanded;  // what the length limit measures
    QString error;
};

void PrintTo(const WordsCase &c, std::ostream *out)
{
    *out << c.name;
}

// Unquoted values are split at blanks and quoted values stay one word; text in single quotes is
// never expanded. $NAME takes the longest name, so "$HOME/bin/mail ${HOME}x $HOMEx" expands to
// "/home/bob/bin/mail /home/bobx ": HOMEx is unknown and gives nothing. "%a b%" is no reference,
// and an expanded value is not expanded again.
const WordsCase wordsCases[] = {
    {"PlainWords", QStringLiteral("evolution  --component=mail\t-x"),
     {QStringLiteral("evolution"), QStringLiteral("--component=mail"), QStringLiteral("-x")},
     QStringLiteral("evolution  --component=mail\t-x"), {}},
    {"BlanksAroundOnly", QStringLiteral("   "), {}, QStringLiteral("   "), {}},
    {"Empty", QString(), {}, QString(), {}},
    {"DoubleQuotesKeepBlanks", QStringLiteral("\"/opt/My Mail/mail\" -a"),
     {QStringLiteral("/opt/My Mail/mail"), QStringLiteral("-a")}, QStringLiteral("\"/opt/My Mail/mail\" -a"), {}},
    {"SingleQuotesKeepEverything", QStringLiteral("mail '$HOME \\ \"x\"'"),
     {QStringLiteral("mail"), QStringLiteral("$HOME \\ \"x\"")}, QStringLiteral("mail '$HOME \\ \"x\"'"), {}},
    {"BackslashEscapesOutsideQuotes", QStringLiteral("my\\ mail \\$HOME \\\\ \\'"),
     {QStringLiteral("my mail"), QStringLiteral("$HOME"), QStringLiteral("\\"), QStringLiteral("'")},
     QStringLiteral("my\\ mail \\$HOME \\\\ \\'"), {}},
    {"BackslashInDoubleQuotesOnlyBeforeSpecials", QStringLiteral("\"a\\\"b\\$c\\\\d\\e\""),
     {QStringLiteral("a\"b$c\\d\\e")}, QStringLiteral("\"a\\\"b\\$c\\\\d\\e\""), {}},
    {"EmptyQuotesMakeAnEmptyWord", QStringLiteral("mail \"\" ''"),
     {QStringLiteral("mail"), QString(), QString()}, QStringLiteral("mail \"\" ''"), {}},
    {"QuotesJoinWithTheirWord", QStringLiteral("--to=\"a b\"'c d'e"), {QStringLiteral("--to=a bc de")},
     QStringLiteral("--to=\"a b\"'c d'e"), {}},
    {"LineContinuationRemoved", QStringLiteral("mail\\\n-x"), {QStringLiteral("mail-x")}, QStringLiteral("mail\\\n-x"),
     {}},
    {"ShellOperatorsArePlainText", QStringLiteral("mail ; rm -rf x | y > z &"),
     {QStringLiteral("mail"), QStringLiteral(";"), QStringLiteral("rm"), QStringLiteral("-rf"), QStringLiteral("x"),
      QStringLiteral("|"), QStringLiteral("y"), QStringLiteral(">"), QStringLiteral("z"), QStringLiteral("&")},
     QStringLiteral("mail ; rm -rf x | y > z &"), {}},

    // References
    {"WindowsStyleReference", QStringLiteral("%ProgramFiles%/mail"),
     {QStringLiteral("/opt/Program"), QStringLiteral("Files/mail")}, QStringLiteral("/opt/Program Files/mail"), {}},
    {"WindowsStyleReferenceQuoted", QStringLiteral("\"%ProgramFiles%/mail\" -x"),
     {QStringLiteral("/opt/Program Files/mail"), QStringLiteral("-x")}, QStringLiteral("\"/opt/Program Files/mail\" -x"),
     {}},
    {"DollarReferences", QStringLiteral("$HOME/bin/mail ${HOME}x $HOMEx"),
     {QStringLiteral("/home/bob/bin/mail"), QStringLiteral("/home/bobx")}, QStringLiteral("/home/bob/bin/mail /home/bobx "),
     {}},
    {"UnquotedValueSplitsIntoWords", QStringLiteral("$MAILER --to=x"),
     {QStringLiteral("thunderbird"), QStringLiteral("-compose"), QStringLiteral("--to=x")},
     QStringLiteral("thunderbird -compose --to=x"), {}},
    {"UnquotedValueBlanksAtItsEdgesSplit", QStringLiteral("x${SPACED}y"),
     {QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("y")},
     QStringLiteral("x  a  b  y"), {}},
    {"QuotedValueStaysOneWord", QStringLiteral("\"$SPACED\""), {QStringLiteral("  a  b  ")},
     QStringLiteral("\"  a  b  \""), {}},
    {"QuotesInAValueArePlainText", QStringLiteral("echo $QUOTES"),
     {QStringLiteral("echo"), QStringLiteral("'x'"), QStringLiteral("\"y\""), QStringLiteral("\\z")},
     QStringLiteral("echo 'x' \"y\" \\z"), {}},
    {"UnknownNameIsEmpty", QStringLiteral("mail $NOPE %NOPE% \"$NOPE\""), {QStringLiteral("mail"), QString()},
     QStringLiteral("mail   \"\""), {}},
    {"EmptyValueUnquotedMakesNoWord", QStringLiteral("$EMPTY mail"), {QStringLiteral("mail")}, QStringLiteral(" mail"),
     {}},
    {"ValueIsNotExpandedAgain", QStringLiteral("%HOME%%HOME%"), {QStringLiteral("/home/bob/home/bob")},
     QStringLiteral("/home/bob/home/bob"), {}},
    {"PercentAndDollarThatStartNoReference", QStringLiteral("50% 100%% $ $1 %a b% x$"),
     {QStringLiteral("50%"), QStringLiteral("100%%"), QStringLiteral("$"), QStringLiteral("$1"), QStringLiteral("%a"),
      QStringLiteral("b%"), QStringLiteral("x$")},
     QStringLiteral("50% 100%% $ $1 %a b% x$"), {}},

    // Commands that cannot be split
    {"SingleQuoteOpen", QStringLiteral("mail 'x"), {}, {}, QStringLiteral("a single quote is not closed")},
    {"DoubleQuoteOpen", QStringLiteral("mail \"x\\\""), {}, {}, QStringLiteral("a double quote is not closed")},
    {"TrailingBackslash", QStringLiteral("mail \\"), {}, {}, QStringLiteral("the command ends with a backslash")},
    {"BraceReferenceOpen", QStringLiteral("${HOME"), {}, {}, QStringLiteral("\"${\" starts no reference")},
    {"BraceReferenceWithoutName", QStringLiteral("${}"), {}, {}, QStringLiteral("\"${\" starts no reference")},
};

class CommandWordsTest : public ::testing::TestWithParam<WordsCase> {};

TEST_P(CommandWordsTest, SplitsLikeAShell)
{
    const WordsCase &c = GetParam();
    // lookUp is passed as the function that resolves every reference, so only the fake environment
    // is ever consulted.
    const CommandWords words = splitCommandWords(c.command, lookUp);
    EXPECT_EQ(words.words, c.words);
    EXPECT_EQ(words.expanded, c.expanded);
    // For the rows that cannot be split, the expected words and expanded text are both empty
    // alongside the error.
    EXPECT_EQ(words.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandWordsTest, ::testing::ValuesIn(wordsCases),
                         [](const auto &info) { return std::string(info.param.name); });

using Start = RecordingProgramLauncher::Start;
using Outcome = MailClientStart::Outcome;

// A mail client description, whether the launcher reports success, and the expected outcome,
// reason and recorded starts.
struct StartCase {
    const char *name;
    QString mailClient;
    bool launcherSucceeds;
    Outcome outcome;
    QString reason;
    QList<Start> started;
};

void PrintTo(const StartCase &c, std::ostream *out)
{
    *out << c.name;
}

// A command of exactly the limit once $HOME (9 characters) is expanded.
const QString atTheLimit = QStringLiteral("$HOME/") + QString(MailClientCommandMaxChars - 10, u'x');

// atTheLimit is 6 + (limit - 10) characters before expansion and 10 + (limit - 10) = limit once
// "$HOME/" becomes "/home/bob/", so the limit is measured after expansion. One more character is
// refused, and the row expects the message to name 259. The command lies between the first '[' and
// the first ']' after it, so `"mail [x` leaves its quote open.
const StartCase startCases[] = {
    {"NameAndCommand", QStringLiteral("Thunderbird [thunderbird -mail]"), true, Outcome::Started, {},
     {{QStringLiteral("thunderbird"), {QStringLiteral("-mail")}}}},
    {"OnlyTheFirstBracketedPart", QStringLiteral("Mail [$HOME/mail -a] [other -b]"), true, Outcome::Started, {},
     {{QStringLiteral("/home/bob/mail"), {QStringLiteral("-a")}}}},
    {"FirstClosingBracketEndsTheCommand", QStringLiteral("Mail [\"mail [x]\" y]"), true, Outcome::Failed,
     QStringLiteral("a double quote is not closed"), {}},
    {"NoBrackets", QStringLiteral("Thunderbird"), true, Outcome::NoCommand, {}, {}},
    {"NoClosingBracket", QStringLiteral("Thunderbird [thunderbird"), true, Outcome::NoCommand, {}, {}},
    {"ClosingBracketBeforeTheOpening", QStringLiteral("x] [y"), true, Outcome::NoCommand, {}, {}},
    {"EmptyBrackets", QStringLiteral("Mail [ ]"), true, Outcome::Failed, QStringLiteral("the command is empty"), {}},
    {"CommandOfTheLimit", QStringLiteral("Mail [") + atTheLimit + u']', true, Outcome::Started, {},
     {{QStringLiteral("/home/bob/") + QString(MailClientCommandMaxChars - 10, u'x'), {}}}},
    {"CommandBeyondTheLimitIsRefusedWhole", QStringLiteral("Mail [") + atTheLimit + QStringLiteral("y]"), true,
     Outcome::Failed, QStringLiteral("the command is longer than 259 characters"), {}},
    {"LauncherFails", QStringLiteral("Mail [mail]"), false, Outcome::Failed,
     QStringLiteral("cannot start mail: mail was not started (test)"), {{QStringLiteral("mail"), {}}}},
};

class StartMailClientTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartMailClientTest, StartsTheBracketedCommand)
{
    const StartCase &c = GetParam();
    // A fresh launcher for each row, so started holds only this row's launch.
    RecordingProgramLauncher launcher;
    launcher.succeeds = c.launcherSucceeds;
    const MailClientStart start = startMailClient(c.mailClient, launcher, lookUp);
    EXPECT_EQ(start.outcome, c.outcome);
    EXPECT_EQ(start.reason, c.reason);
    // Rows that fail before the launch expect an empty started list; the LauncherFails row expects
    // its attempt to be recorded all the same.
    EXPECT_EQ(launcher.started, c.started);
}

INSTANTIATE_TEST_SUITE_P(MailClients, StartMailClientTest, ::testing::ValuesIn(startCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The real launcher starts the program on its own, with each argument as it was split.
TEST(StartMailClientSystemTest, StartsARealProgramDetached)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString marker = dir.filePath(QStringLiteral("started by the mail client"));
    // A lookup that knows only MARKER_DIR; every other name expands to nothing.
    const auto folderOnly = [&](const QString &name) {
        return name == QLatin1String("MARKER_DIR") ? dir.path() : QString();
    };
    // The quotes keep the file name with its blanks as one argument; if it were split, touch would
    // create other files and the marker would never appear.
    const MailClientStart start
        = startMailClient(QStringLiteral("Test [touch \"$MARKER_DIR/started by the mail client\"]"), programLauncher(),
                          folderOnly);
    ASSERT_EQ(start.outcome, Outcome::Started) << qPrintable(start.reason);
    // The program runs on its own, so the test polls for the marker every 20 ms for up to 10 s.
    const QDeadlineTimer deadline(10000);
    while (!QFile::exists(marker) && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(QFile::exists(marker));
}

TEST(StartMailClientSystemTest, MissingProgramFails)
{
    // Called without a launcher or lookup; the expected reason starts with "cannot start ", then
    // the program path and ": ".
    const MailClientStart start = startMailClient(QStringLiteral("Test [/nonexistent/sorvex-no-such-mail-client]"));
    EXPECT_EQ(start.outcome, Outcome::Failed);
    EXPECT_TRUE(start.reason.startsWith(QStringLiteral("cannot start /nonexistent/sorvex-no-such-mail-client: ")))
        << qPrintable(start.reason);
}

} // namespace
