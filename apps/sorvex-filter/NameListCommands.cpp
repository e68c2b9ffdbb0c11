#include "apps/common/CommandLine.h"
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/ToolError.h"

namespace filtertool {

namespace {

const QString NameField = QStringLiteral("name");

// What tells the friends list and the black list apart. A friend is a whole sender address
// and is found ignoring letter case, as the verdict finds it; a black-list entry is a
// fragment matched as typed.
struct NameList {
    QString command;
    table::Table filter::FilterTables::*table;
    Qt::CaseSensitivity matching;
};

int nameSizeChars()
{
    for (const table::Field &field : filter::nameListFields())
        if (field.name == NameField)
            return field.size;
    return 0;
}

QString checkedName(const NameList &list, const QString &given)
{
    const QString name = given.trimmed();
    if (name.isEmpty())
        throw cli::UsageError(QStringLiteral("%1: the name is empty").arg(list.command));
    const int sizeChars = nameSizeChars();
    if (sizeChars > 0 && name.size() > sizeChars)
        throw cli::UsageError(
            QStringLiteral("%1: the name is longer than %2 characters").arg(list.command).arg(sizeChars));
    return name;
}

void printNames(const table::Table &table, QTextStream &out)
{
    for (int row = 0; row < table.rowCount(); ++row)
        out << table.text(row, NameField) << '\n';
}

void changeList(const NameList &list, const QString &action, CommandContext &context)
{
    const QString name = checkedName(list, context.invocation.operands.first());
    FilterSession session(context.invocation);
    // Read again under the file's lock, so that an entry the desktop client or the proxy
    // added since the session opened is kept.
    session.tables().edit(session.tables().*list.table, [&](table::Table &table) {
        const int row = table.findRow(NameField, name, 0, list.matching);
        if (action == QLatin1String("add")) {
            if (row >= 0)
                throw ToolError(QStringLiteral("%1: %2 is already in the list").arg(list.command, name));
            table.append({{NameField, name}});
        } else {
            if (row < 0)
                throw ToolError(QStringLiteral("%1: %2 is not in the list").arg(list.command, name));
            table.removeRow(row);
        }
    });
    session.save();
}

} // namespace

void runNameList(CommandContext &context)
{
    static const NameList friends{QStringLiteral("friends"), &filter::FilterTables::friends, Qt::CaseInsensitive};
    static const NameList blackList{QStringLiteral("blacklist"), &filter::FilterTables::blackList, Qt::CaseSensitive};
    const QStringList words = context.invocation.command->name.split(QLatin1Char(' '));
    const NameList &list = words.value(0) == friends.command ? friends : blackList;
    if (words.value(1) != QLatin1String("list")) {
        changeList(list, words.value(1), context);
        return;
    }
    FilterSession session(context.invocation);
    printNames(session.tables().*list.table, context.out);
}

} // namespace filtertool
