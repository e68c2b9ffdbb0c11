/*
 * Tests cli::parse and cli::usageText on a sample program built from the same Program, Command and
 * option tables the real tools use. The parse cases check the matched command, the operands, the
 * option values and the flags. The error cases expect the exact UsageError text. The help tests
 * check that help wins wherever it appears before "--", and that the usage text holds certain
 * lines.
 */
#include "apps/common/CommandLine.h"

#include <gtest/gtest.h>

namespace {

// A program shaped like the real ones: a run without a command, commands of one and two
// words, an option every command takes, value options, a flag and a required option.
cli::Program sampleProgram(bool withoutCommand)
{
    // An option with an empty value name, like verbose, is a flag; name and port take values.
    // Every command also accepts data-dir through programOptions. Each command lists its name,
    // operand label, lowest and highest operand count, allowed options, required options and
    // description.
    cli::Program p;
    p.name = QStringLiteral("prog");
    p.options = {cli::dataDirOption(),
                 {QStringLiteral("verbose"), {}, QStringLiteral("say more")},
                 {QStringLiteral("name"), QStringLiteral("NAME"), {}},
                 {QStringLiteral("port"), QStringLiteral("N"), {}}};
    p.programOptions = {cli::DataDirOption};
    // A command with an empty name stands for a run with no command, and it only accepts
    // --verbose; without it, an empty command line is refused.
    if (withoutCommand)
        p.commands.append({QString(), QString(), 0, 0, {QStringLiteral("verbose")}, {}, {}});
    p.commands += QList<cli::Command>{
        {QStringLiteral("users list"), {}, 0, 0, {}, {}, QStringLiteral("lists the users")},
        {QStringLiteral("users add"), QStringLiteral("MAILBOX"), 1, 1, {QStringLiteral("name")}, {}, {}},
        {QStringLiteral("entries add"), QStringLiteral("MAILBOX"), 1, 1,
         {QStringLiteral("name"), QStringLiteral("port")}, {QStringLiteral("name")}, {}},
        {QStringLiteral("classify"), QStringLiteral("FILE..."), 1, cli::Command::Unlimited, {}, {}, {}},
    };
    return p;
}

struct ParseCase {
    const char *name;
    QStringList arguments;
    QString command;             // the command found
    QStringList operands;
    QHash<QString, QString> values;
    QSet<QString> flags;
};

class ParsesCommandLine : public testing::TestWithParam<ParseCase> {};

TEST_P(ParsesCommandLine, FindsCommandOperandsAndOptions)
{
    const ParseCase &c = GetParam();
    const cli::Program program = sampleProgram(true);
    // Options may come before, between or after the command words. A value after a blank is taken
    // even if it starts with "--". After "--" every argument is an operand, and a lone "-" is an
    // operand too.
    const cli::Invocation inv = cli::parse(program, c.arguments);
    ASSERT_FALSE(inv.help);
    ASSERT_NE(inv.command, nullptr);
    // Compared as std::string so that a failure prints readable names.
    EXPECT_EQ(inv.command->name.toStdString(), c.command.toStdString());
    EXPECT_EQ(inv.operands, c.operands);
    EXPECT_EQ(inv.values, c.values);
    EXPECT_EQ(inv.flags, c.flags);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParsesCommandLine,
    testing::Values(
        ParseCase{"Nothing", {}, {}, {}, {}, {}},
        ParseCase{"FlagWithoutCommand", {"--verbose"}, {}, {}, {}, {"verbose"}},
        ParseCase{"TwoWordCommand", {"users", "add", "ann"}, "users add", {"ann"}, {}, {}},
        ParseCase{"ValueAfterBlank", {"users", "add", "ann", "--name", "Ann Lee"}, "users add", {"ann"},
                  {{"name", "Ann Lee"}}, {}},
        ParseCase{"ValueAfterEquals", {"users", "add", "ann", "--name=Ann"}, "users add", {"ann"}, {{"name", "Ann"}}, {}},
        ParseCase{"EqualsInsideTheValue", {"users", "add", "ann", "--name=a=b"}, "users add", {"ann"},
                  {{"name", "a=b"}}, {}},
        ParseCase{"OptionsBeforeTheCommand", {"--data-dir", "/d", "--name", "Ann", "users", "add", "ann"}, "users add",
                  {"ann"}, {{"data-dir", "/d"}, {"name", "Ann"}}, {}},
        ParseCase{"OptionBetweenTheWords", {"users", "--data-dir=/d", "list"}, "users list", {}, {{"data-dir", "/d"}},
                  {}},
        ParseCase{"ValueThatLooksLikeAnOption", {"users", "add", "ann", "--name", "--port"}, "users add", {"ann"},
                  {{"name", "--port"}}, {}},
        ParseCase{"DoubleDashEndsOptions", {"users", "add", "--", "--ann"}, "users add", {"--ann"}, {}, {}},
        ParseCase{"LoneDashIsAnOperand", {"classify", "-", "b"}, "classify", {"-", "b"}, {}, {}},
        ParseCase{"ManyOperands", {"classify", "a", "b", "c"}, "classify", {"a", "b", "c"}, {}, {}},
        ParseCase{"RequiredOptionGiven", {"entries", "add", "ann", "--name", "x", "--port", "1110"}, "entries add",
                  {"ann"}, {{"name", "x"}, {"port", "1110"}}, {}}),
    [](const testing::TestParamInfo<ParseCase> &info) { return std::string(info.param.name); });

struct ErrorCase {
    const char *name;
    QStringList arguments;
    const char *message; // the whole one-line reason
    // The refusals of an empty command line pass false here, so that the program has no run
    // without a command.
    bool withoutCommand = true;
};

class RefusesCommandLine : public testing::TestWithParam<ErrorCase> {};

TEST_P(RefusesCommandLine, WithOneLineReason)
{
    const ErrorCase &c = GetParam();
    try {
        // parse must throw cli::UsageError; returning normally fails the test.
        cli::parse(sampleProgram(c.withoutCommand), c.arguments);
        FAIL() << "accepted";
    } catch (const cli::UsageError &e) {
        EXPECT_EQ(std::string(e.what()), c.message);
    }
}

// --bogus=1 is reported without its value. A second word after a known first word lists the words
// that word takes, and operand or option errors append the command's usage. --data-dir= with
// nothing after the equals sign counts as a missing value, an option may be given only once, and
// after "--" even --help is an unknown command.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesCommandLine,
    testing::Values(
        ErrorCase{"NoCommandWhereOneIsNeeded", {}, "no command given (try --help)", false},
        ErrorCase{"OnlyProgramOptions", {"--data-dir", "/d"}, "no command given (try --help)", false},
        ErrorCase{"UnknownLongOption", {"--bogus"}, "unknown option --bogus (try --help)"},
        ErrorCase{"UnknownLongOptionWithValue", {"--bogus=1"}, "unknown option --bogus (try --help)"},
        ErrorCase{"ShortOption", {"users", "list", "-v"}, "unknown option -v (try --help)"},
        ErrorCase{"UnknownCommand", {"purge"}, "unknown command \"purge\" (try --help)"},
        ErrorCase{"FirstWordOnly", {"users"}, "users needs one of: list, add"},
        ErrorCase{"UnknownSecondWord", {"users", "rename", "ann"},
                  "unknown command \"users rename\"; users takes: list, add"},
        ErrorCase{"MissingOperand", {"users", "add"}, "users add needs MAILBOX (usage: prog users add MAILBOX [--name NAME])"},
        ErrorCase{"ExtraOperand", {"users", "add", "ann", "bob"},
                  "users add: unexpected argument \"bob\" (usage: prog users add MAILBOX [--name NAME])"},
        ErrorCase{"OperandOfACommandWithout", {"users", "list", "all"},
                  "users list: unexpected argument \"all\" (usage: prog users list)"},
        ErrorCase{"NoOperandForMany", {"classify"}, "classify needs FILE... (usage: prog classify FILE...)"},
        ErrorCase{"OptionOfAnotherCommand", {"users", "list", "--name", "x"},
                  "users list does not take --name (usage: prog users list)"},
        ErrorCase{"FlagOfTheRunWithoutCommand", {"--verbose", "users", "list"},
                  "users list does not take --verbose (usage: prog users list)"},
        ErrorCase{"RequiredOptionMissing", {"entries", "add", "ann", "--port", "1"},
                  "entries add needs --name NAME (usage: prog entries add MAILBOX --name NAME [--port N])"},
        ErrorCase{"ValueMissingAtTheEnd", {"users", "list", "--data-dir"}, "--data-dir needs a value (--data-dir DIR)"},
        ErrorCase{"EmptyValue", {"--data-dir=", "users", "list"}, "--data-dir needs a value (--data-dir DIR)"},
        ErrorCase{"ValueForAFlag", {"--verbose=yes"}, "--verbose takes no value"},
        ErrorCase{"GivenTwice", {"users", "add", "x", "--name", "a", "--name=b"}, "--name is given twice"},
        ErrorCase{"HelpAfterDoubleDash", {"--", "--help"}, "unknown command \"--help\" (try --help)"}),
    [](const testing::TestParamInfo<ErrorCase> &info) { return std::string(info.param.name); });

// --help wins over everything else on the line, even what would be refused.
TEST(CommandLineHelp, AnywhereBeforeDoubleDash)
{
    // Help is found even after an unknown command word, as the would-be value of --data-dir, and
    // after an unknown option.
    for (const QStringList &arguments : {QStringList{"--help"}, QStringList{"-h"}, QStringList{"users", "bogus", "-h"},
                                         QStringList{"--data-dir", "--help"}, QStringList{"--bogus", "--help"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        EXPECT_TRUE(cli::parse(sampleProgram(false), arguments).help);
    }
}

TEST(CommandLineHelp, UsageTextShowsEveryWayToRunTheProgram)
{
    const QString text = cli::usageText(sampleProgram(true));
    const QStringList expectedLines = {
        "Usage: prog [--data-dir DIR] [--verbose]",
        "       prog [--data-dir DIR] COMMAND [ARGUMENT...] [OPTION...]",
        "  users list",
        "      lists the users",
        "  users add MAILBOX [--name NAME]",
        "  entries add MAILBOX --name NAME [--port N]",
        "  classify FILE...",
        "  --verbose               say more",
        "  --help, -h              show this text",
        "Exit status: 0 success; 1 the command could not be carried out (the reason is one",
        "line on standard error); 2 a wrong command line (nothing was done).",
    };
    // Each expected line only has to appear somewhere in the text, so other lines and their order
    // are not checked.
    const QStringList lines = text.split('\n');
    for (const QString &line : expectedLines)
        EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\nin:\n" << text.toStdString();
}

} // namespace
