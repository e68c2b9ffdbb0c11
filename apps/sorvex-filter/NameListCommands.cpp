#include "apps/sorvex-filter/CommandLine.h"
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
        throw ToolError(QStringLiteral("%1: the name is empty").arg(list.command));
    const int sizeChars = nameSizeChars();
    if (sizeChars > 0 && name.size() > sizeChars)
        throw ToolError(QStringLiteral("%1: the name is longer than %2 characters").arg(list.command).arg(sizeChars));
    return name;
}

void printNames(const table::Table &table, QTextStream &out)
{
    for (int row = 0; row < table.rowCount(); ++row)
        out << table.text(row, NameField) << '\n';
}

void changeList(const NameList &list, const QString &action, const QString &name, FilterSession &session)
{
    table::Table &table = session.tables().*list.table;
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
    session.tables().post(table);
    session.save();
}

void runNameList(const NameList &list, const QStringList &arguments, CommandContext &context)
{
    QStringList options;
    const QStringList operands = takeOptions(arguments, {}, options);
    const QString action = operands.value(0);
    if (action == QLatin1String("list")) {
        expectOperands(operands.mid(1), 0, list.command + QStringLiteral(" list"), {});
        FilterSession session(context.dataDirOption);
        printNames(session.tables().*list.table, context.out);
        return;
    }
    if (action != QLatin1String("add") && action != QLatin1String("remove"))
        throw ToolError(QStringLiteral("%1 needs list, add NAME or remove NAME").arg(list.command));
    const QString command = list.command + QLatin1Char(' ') + action;
    expectOperands(operands.mid(1), 1, command, QStringLiteral("a name"));
    const QString name = checkedName(list, operands[1]);
    FilterSession session(context.dataDirOption);
    changeList(list, action, name, session);
}

} // namespace

void runFriends(const QStringList &arguments, CommandContext &context)
{
    runNameList({QStringLiteral("friends"), &filter::FilterTables::friends, Qt::CaseInsensitive}, arguments, context);
}

void runBlackList(const QStringList &arguments, CommandContext &context)
{
    runNameList({QStringLiteral("blacklist"), &filter::FilterTables::blackList, Qt::CaseSensitive}, arguments, context);
}

} // namespace filtertool
