#pragma once

#include <QString>
#include <QStringList>

namespace filtertool {

// The program's own options and the command with its arguments.
struct Invocation {
    bool help = false;
    QString dataDir; // empty: the default data folder
    QString command;
    QStringList arguments;
};

// Reads the arguments after the program name. Throws ToolError for an unknown option, a
// missing option value or a missing command.
Invocation parseInvocation(const QStringList &arguments);

QString usageText();

// Splits a command's arguments into the options it knows (each given once or not at all)
// and the rest; "--" ends the options. Throws ToolError for any other argument that begins
// with "-" (a lone "-" is not an option).
QStringList takeOptions(const QStringList &arguments, const QStringList &known, QStringList &given);

// Throws ToolError unless there are exactly `count` operands; `what` names them in the message.
void expectOperands(const QStringList &operands, int count, const QString &command, const QString &what);

} // namespace filtertool
