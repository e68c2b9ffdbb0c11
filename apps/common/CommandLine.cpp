/*
 * Parses arguments against a Program's table of options and commands, and builds the usage text
 * from the same table. parse first looks for help; otherwise split separates options from words
 * and records values, flags and the order they were given. findCommand picks the longest command
 * whose words begin those words, and the words after it become operands. Those operands are
 * checked against the command's options, its required options and its operand counts. Each fault
 * throws one UsageError line, built where possible around the usage line that commandUsage makes.
 */
#include "apps/common/CommandLine.h"

namespace cli {

namespace {

// After this argument every argument is a word, even one that begins with "-".
const QString EndOfOptions = QStringLiteral("--");

bool isOption(const QString &argument)
{
    // A lone "-" has size 1, so it stays a word. "-x" counts as an option here, but takeOption
    // then rejects anything that does not begin with "--".
    return argument.size() > 1 && argument.startsWith(QLatin1Char('-'));
}

// Help wins over every other check wherever it stands before "--", so "-h" after a wrong command
// still shows the help. After "--", "-h" is an operand.
bool asksForHelp(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == EndOfOptions)
            return false;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            return true;
    }
    return false;
}

// Returns a pointer into program.options, so it stays valid as long as the Program does.
const Option *findOption(const Program &program, const QString &name)
{
    for (const Option &option : program.options)
        if (option.name == name)
            return &option;
    return nullptr;
}

QString optionUsage(const Option &option)
{
    // A flag shows as "--tray"; an option with a value shows as "--data-dir DIR".
    return option.valueName.isEmpty() ? QStringLiteral("--%1").arg(option.name)
                                      : QStringLiteral("--%1 %2").arg(option.name, option.valueName);
}

QStringList wordsOf(const Command &command)
{
    // SkipEmptyParts makes the nameless command zero words long, so it matches as a prefix of any
    // word list.
    return command.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The command whose words begin `words` (the longest such), or null.
const Command *findCommand(const Program &program, const QStringList &words)
{
    const Command *found = nullptr;
    // Starts at -1 so that the zero-word nameless command can still be chosen. Because the test is
    // strict, the first of two equally long matches is kept. Example: for "users add ann", "users
    // add" (2 words) beats "users" (1) and "" (0).
    int foundWords = -1;
    for (const Command &command : program.commands) {
        const QStringList commandWords = wordsOf(command);
        // mid returns the whole list when the count exceeds its size, so a command longer than the
        // words never compares equal.
        if (commandWords.size() > foundWords && words.mid(0, commandWords.size()) == commandWords) {
            found = &command;
            foundWords = commandWords.size();
        }
    }
    return found;
}

// The words that may follow `prefix` to make a command: "list, add, remove" after "users".
QStringList nextWords(const Program &program, const QStringList &prefix)
{
    QStringList next;
    // Each distinct word that follows the prefix in some longer command, in table order. An empty
    // prefix gives the first words of all named commands.
    for (const Command &command : program.commands) {
        const QStringList words = wordsOf(command);
        if (words.size() > prefix.size() && words.mid(0, prefix.size()) == prefix
            && !next.contains(words[prefix.size()]))
            next.append(words[prefix.size()]);
    }
    return next;
}

// Tries prefixes from the longest down to one word, never the empty one. If the whole input is
// itself a prefix, it lists the words that may follow. Otherwise it names the first word after the
// longest known prefix: "users frob" finds no continuation for "users frob", then finds list and
// add after "users", and reports "users frob" as unknown. If no prefix has continuations, the
// error names the first word, or says no command was given.
[[noreturn]] void unknownCommand(const Program &program, const QStringList &words)
{
    // The longest known beginning tells the user which words may follow it.
    for (int known = words.size(); known >= 1; --known) {
        const QStringList prefix = words.mid(0, known);
        const QStringList next = nextWords(program, prefix);
        if (next.isEmpty())
            continue;
        if (known == words.size())
            throw UsageError(QStringLiteral("%1 needs one of: %2")
                                 .arg(prefix.join(QLatin1Char(' ')), next.join(QStringLiteral(", "))));
        throw UsageError(QStringLiteral("unknown command \"%1\"; %2 takes: %3")
                             .arg(words.mid(0, known + 1).join(QLatin1Char(' ')), prefix.join(QLatin1Char(' ')),
                                  next.join(QStringLiteral(", "))));
    }
    if (words.isEmpty())
        throw UsageError(QStringLiteral("no command given (try --help)"));
    throw UsageError(QStringLiteral("unknown command \"%1\" (try --help)").arg(words.first()));
}

// The words keep their order and are everything that was not taken as an option. values and flags
// are keyed by the name without dashes.
struct Parsed {
    QStringList words;
    QHash<QString, QString> values;
    QSet<QString> flags;
    QStringList given; // option names in the order given
};

// Accepts any option the program knows; whether this command takes it is checked later in
// checkOptions. For "--data-dir=/x", equals is 10, so name is mid(2, 8) = "data-dir" and the value
// is mid(11) = "/x".
void takeOption(const Program &program, const QStringList &arguments, int &i, Parsed &parsed)
{
    const QString &argument = arguments[i];
    if (!argument.startsWith(QLatin1String("--")))
        throw UsageError(QStringLiteral("unknown option %1 (try --help)").arg(argument));
    const int equals = argument.indexOf(QLatin1Char('='));
    const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
    const Option *option = findOption(program, name);
    if (!option)
        throw UsageError(QStringLiteral("unknown option --%1 (try --help)").arg(name));
    // Checked before any value is read, so a flag given twice is refused too.
    if (parsed.given.contains(name))
        throw UsageError(QStringLiteral("--%1 is given twice").arg(name));
    parsed.given.append(name);
    if (option->valueName.isEmpty()) {
        if (equals >= 0)
            throw UsageError(QStringLiteral("--%1 takes no value").arg(name));
        parsed.flags.insert(name);
        return;
    }
    QString value;
    if (equals >= 0) {
        value = argument.mid(equals + 1);
    } else {
        // The next argument is taken as the value whatever it is, even "--" or something beginning
        // with "-". i is advanced so that split's loop skips it.
        if (i + 1 >= arguments.size())
            throw UsageError(QStringLiteral("--%1 needs a value (--%1 %2)").arg(name, option->valueName));
        value = arguments[++i];
    }
    // Both "--data-dir=" and an empty separate argument are refused.
    if (value.isEmpty())
        throw UsageError(QStringLiteral("--%1 needs a value (--%1 %2)").arg(name, option->valueName));
    parsed.values.insert(name, value);
}

Parsed split(const Program &program, const QStringList &arguments)
{
    Parsed parsed;
    bool optionsEnded = false;
    // Options may stand anywhere until "--". Every other argument becomes a word in its original
    // order, so the command words and operands come out in sequence.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (!optionsEnded && argument == EndOfOptions)
            optionsEnded = true;
        else if (!optionsEnded && isOption(argument))
            takeOption(program, arguments, i, parsed);
        else
            parsed.words.append(argument);
    }
    return parsed;
}

QString displayName(const Program &program, const Command &command)
{
    // The nameless command is called by the program's name in messages.
    return command.name.isEmpty() ? program.name : command.name;
}

void checkOperands(const Program &program, const Command &command, const QStringList &operands)
{
    const bool tooFew = operands.size() < command.minOperands;
    // Unlimited (-1) skips the upper bound.
    const bool tooMany = command.maxOperands != Command::Unlimited && operands.size() > command.maxOperands;
    if (!tooFew && !tooMany)
        return;
    const QString usage = commandUsage(program, command);
    if (tooFew)
        throw UsageError(
            QStringLiteral("%1 needs %2 (usage: %3)").arg(displayName(program, command), command.operands, usage));
    // Index maxOperands is the first extra operand: with a maximum of 1 and operands [a, b], "b"
    // is reported.
    throw UsageError(QStringLiteral("%1: unexpected argument \"%2\" (usage: %3)")
                         .arg(displayName(program, command), operands.value(command.maxOperands), usage));
}

void checkOptions(const Program &program, const Command &command, const Parsed &parsed)
{
    // An option in programOptions is accepted by every command. Because given keeps the original
    // order, the first unwanted option on the line is the one reported.
    for (const QString &name : parsed.given) {
        if (program.programOptions.contains(name) || command.options.contains(name))
            continue;
        throw UsageError(QStringLiteral("%1 does not take --%2 (usage: %3)")
                             .arg(displayName(program, command), name, commandUsage(program, command)));
    }
    for (const QString &name : command.required) {
        if (parsed.given.contains(name))
            continue;
        const Option *option = findOption(program, name);
        // A required option missing from the table is shown by its bare name.
        throw UsageError(QStringLiteral("%1 needs %2 (usage: %3)")
                             .arg(displayName(program, command), option ? optionUsage(*option) : name,
                                  commandUsage(program, command)));
    }
}

QString optionLine(const QString &usage, const QString &help)
{
    constexpr int UsageColumnChars = 22;
    // 2 + 22 + 2 = 26 blanks, so continuation lines of the help line up under its first line. A
    // usage longer than 22 characters is not cut by leftJustified; it pushes that row's help to
    // the right.
    const QString helpIndent(2 + UsageColumnChars + 2, QLatin1Char(' '));
    QString indentedHelp = help;
    indentedHelp.replace(QLatin1Char('\n'), QLatin1Char('\n') + helpIndent);
    return QStringLiteral("  ") + usage.leftJustified(UsageColumnChars) + QStringLiteral("  ") + indentedHelp
           + QLatin1Char('\n');
}

QString indented(const QString &text, int blanks)
{
    if (text.isEmpty())
        return {};
    const QString indent(blanks, QLatin1Char(' '));
    QString result;
    for (const QString &line : text.split(QLatin1Char('\n')))
        result += (line.isEmpty() ? QString() : indent + line) + QLatin1Char('\n');
    return result;
}

} // namespace

Option dataDirOption()
{
    return {DataDirOption, QStringLiteral("DIR"),
            QStringLiteral("the data folder (default: ~/.local/share/sorvex, or $XDG_DATA_HOME/sorvex)")};
}

Invocation parse(const Program &program, const QStringList &arguments)
{
    // On help, command stays null and no other argument is looked at.
    Invocation invocation;
    if (asksForHelp(arguments)) {
        invocation.help = true;
        return invocation;
    }
    Parsed parsed = split(program, arguments);
    const Command *command = findCommand(program, parsed.words);
    if (!command)
        unknownCommand(program, parsed.words);
    const QStringList operands = parsed.words.mid(wordsOf(*command).size());
    // A first operand that continues a longer command ("users frobnicate") is a wrong word,
    // not an operand.
    if (!operands.isEmpty() && !nextWords(program, wordsOf(*command)).isEmpty())
        unknownCommand(program, parsed.words);
    // Reached when no named command continues the empty prefix: the nameless command then rejects
    // any stray word.
    if (command->name.isEmpty() && !operands.isEmpty())
        unknownCommand(program, parsed.words);
    // Options are checked before operand counts, so a wrong option is reported first.
    checkOptions(program, *command, parsed);
    checkOperands(program, *command, operands);
    invocation.command = command;
    invocation.operands = operands;
    invocation.values = parsed.values;
    invocation.flags = parsed.flags;
    return invocation;
}

QString commandUsage(const Program &program, const Command &command)
{
    // The program's own options are left out, and an option missing from the table is skipped
    // silently. Required options appear bare; the others appear in brackets.
    QStringList parts{program.name};
    if (!command.name.isEmpty())
        parts.append(command.name);
    if (!command.operands.isEmpty())
        parts.append(command.operands);
    for (const QString &name : command.options) {
        if (const Option *option = findOption(program, name))
            parts.append(command.required.contains(name) ? optionUsage(*option)
                                                         : QLatin1Char('[') + optionUsage(*option) + QLatin1Char(']'));
    }
    return parts.join(QLatin1Char(' '));
}

QString usageText(const Program &program)
{
    QStringList programOptions;
    for (const QString &name : program.programOptions)
        if (const Option *option = findOption(program, name))
            programOptions.append(QLatin1Char('[') + optionUsage(*option) + QLatin1Char(']'));
    // Each usage line starts with this program name followed by the bracketed program-wide
    // options.
    const QString prefix = program.name + QLatin1Char(' ') + programOptions.join(QLatin1Char(' '));

    QStringList usageLines;
    bool hasNamedCommands = false;
    // There is one usage line per nameless command, plus a single generic COMMAND line if any
    // named command exists.
    for (const Command &command : program.commands) {
        if (!command.name.isEmpty()) {
            hasNamedCommands = true;
            continue;
        }
        QString line = prefix;
        for (const QString &name : command.options)
            if (const Option *option = findOption(program, name))
                line += QStringLiteral(" [") + optionUsage(*option) + QLatin1Char(']');
        usageLines.append(line);
    }
    if (hasNamedCommands)
        usageLines.append(prefix + QStringLiteral(" COMMAND [ARGUMENT...] [OPTION...]"));

    QString text = QStringLiteral("Usage: ") + usageLines.join(QStringLiteral("\n       ")) + QStringLiteral("\n\n");
    if (!program.description.isEmpty())
        text += program.description + QStringLiteral("\n\n");
    if (hasNamedCommands) {
        text += QStringLiteral("Commands:\n");
        for (const Command &command : program.commands) {
            if (command.name.isEmpty())
                continue;
            // Cuts the program name and its following blank off the usage line, leaving "users add
            // MAILBOX ...".
            text += QStringLiteral("  ") + commandUsage(program, command).mid(program.name.size() + 1)
                    + QLatin1Char('\n');
            text += indented(command.help, 6);
        }
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("Options (anywhere on the line; \"--\" ends them):\n");
    for (const Option &option : program.options)
        if (!option.help.isEmpty())
            text += optionLine(optionUsage(option), option.help);
    text += optionLine(QStringLiteral("--help, -h"), QStringLiteral("show this text"));
    text += QLatin1Char('\n');
    if (!program.notes.isEmpty())
        text += program.notes + QStringLiteral("\n\n");
    // The numbers come from the same constants the programs exit with, so the text and the
    // statuses agree.
    text += QStringLiteral("Exit status: %1 success; %2 the command could not be carried out (the reason is one\n"
                           "line on standard error); %3 a wrong command line (nothing was done).\n")
                .arg(ExitSuccess)
                .arg(ExitFailure)
                .arg(ExitUsage);
    return text;
}

QString oneLine(QString text)
{
    // "\r\n" is replaced first, so that a Windows line break becomes one blank instead of two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace cli
