#include "apps/sorvex-filter/Commands.h"

#include <QList>

namespace filtertool {

const Command *findCommand(const QString &name)
{
    static const QList<Command> commands = {
        {QStringLiteral("classify"), runClassify},   {QStringLiteral("import"), runImport},
        {QStringLiteral("export"), runExport},       {QStringLiteral("friends"), runFriends},
        {QStringLiteral("blacklist"), runBlackList}, {QStringLiteral("categories"), runCategories},
    };
    for (const Command &command : commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

} // namespace filtertool
