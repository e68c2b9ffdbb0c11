#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <stdexcept>

// The command line of every program: one convention, one parser, one usage text.
//
//   PROGRAM [OPTION...] COMMAND WORDS [OPERAND...] [OPTION...]
//
// Options are long ("--name"; "-h" is short for "--help") and may stand anywhere; a value
// follows as the next argument or after "=" ("--data-dir DIR", "--data-dir=DIR"). "--" ends
// the options, so that an operand may begin with "-"; a lone "-" is an operand. A command is
// one or more words ("users add"); the operands follow it.
namespace cli {

// Exit statuses of every program.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1; // the command was understood but could not be carried out
inline constexpr int ExitUsage = 2;   // the command line is wrong; nothing was done

// A wrong command line. The programs print its text as one line and exit with ExitUsage.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

struct Option {
    QString name;      // without the dashes: "data-dir"
    QString valueName; // shown in the usage text: "DIR"; empty for an option without a value
    QString help;      // one line; empty: the option is described with its commands
};

struct Command {
    QString name;         // its words joined by one blank ("users add"); empty: no command
    QString operands;     // as the usage shows them: "MAILBOX", "MESSAGE..."
    int minOperands = 0;
    int maxOperands = 0;  // Unlimited: no upper bound
    QStringList options;  // the options it takes besides the program's own
    QStringList required; // those of `options` it cannot do without
    QString help;         // what it does, one or more lines
    static constexpr int Unlimited = -1;
};

struct Program {
    QString name;               // "postwick"
    QString description;        // what the program does, before the commands
    QList<Option> options;      // every option a command or the program takes
    QStringList programOptions; // the options every command takes (besides "help")
    QList<Command> commands;
    QString notes;              // after the commands; the exit statuses follow it
};

struct Invocation {
    bool help = false;               // --help: everything else was left unchecked
    const Command *command = nullptr; // never null unless help is set
    QStringList operands;
    QHash<QString, QString> values;  // options with a value
    QSet<QString> flags;             // options without a value

    bool has(const QString &option) const { return flags.contains(option) || values.contains(option); }
    QString value(const QString &option, const QString &fallback = {}) const
    {
        return values.value(option, fallback);
    }
};

// --data-dir DIR, the folder every program keeps its files in.
Option dataDirOption();
inline const QString DataDirOption = QStringLiteral("data-dir");

// Reads the arguments after the program name. Throws UsageError with a one-line reason.
Invocation parse(const Program &program, const QStringList &arguments);

// The usage line of one command: "postwick users add MAILBOX [--full-name NAME] [--folder DIR]".
QString commandUsage(const Program &program, const Command &command);

// The --help text: the usage lines, the description, the commands, the options, the notes
// and the exit statuses.
QString usageText(const Program &program);

// The text with its line breaks made blanks, so that a failure stays the one line promised.
QString oneLine(QString text);

} // namespace cli
