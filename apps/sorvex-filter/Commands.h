#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

// The commands of sorvex-filter. Each checks its arguments before it opens the data folder,
// throws ToolError (or the engine's own errors) on failure and writes the tables only after
// everything it does has succeeded.
namespace filtertool {

struct CommandContext {
    QString dataDirOption; // empty: the default data folder
    QTextStream &out;
};

using CommandFunction = void (*)(const QStringList &arguments, CommandContext &context);

struct Command {
    QString name;
    CommandFunction run;
};

// The command of that name, or nullptr.
const Command *findCommand(const QString &name);

void runClassify(const QStringList &arguments, CommandContext &context);
void runImport(const QStringList &arguments, CommandContext &context);
void runExport(const QStringList &arguments, CommandContext &context);
void runFriends(const QStringList &arguments, CommandContext &context);
void runBlackList(const QStringList &arguments, CommandContext &context);
void runCategories(const QStringList &arguments, CommandContext &context);

} // namespace filtertool
