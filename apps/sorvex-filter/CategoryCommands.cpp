/*
 * Implements the three category commands, which list, add and remove rows of the category table
 * through a FilterSession. Adding checks the name before the data folder is opened and refuses a
 * name that is already taken. Removing also deletes the category's expressions. Both edits change
 * the tables in memory, post each changed table and save the session only as the last step, so a
 * failure anywhere earlier writes nothing.
 */
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterRows.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/ToolError.h"

namespace filtertool {

namespace {

const QString NameCategory = QStringLiteral("NameCategory");

// Trims the name and rejects an empty one. It also rejects a name longer than the NameCategory
// column's declared size; a size of 0 or less sets no limit here. For example, with a size of 40,
// a 41-character name throws.
QString checkedCategoryName(const QString &given)
{
    const QString name = given.trimmed();
    if (name.isEmpty())
        throw cli::UsageError(QStringLiteral("the category name is empty"));
    for (const table::Field &field : filter::categoryFields())
        if (field.name == NameCategory && field.size > 0 && name.size() > field.size)
            throw cli::UsageError(QStringLiteral("the category name is longer than %1 characters").arg(field.size));
    return name;
}

} // namespace

void runCategoriesList(CommandContext &context)
{
    FilterSession session(context.invocation);
    const table::Table &category = session.tables().category;
    // One line per category, followed by the indented lines of its expressions from
    // printExpressions.
    for (int row = 0; row < category.rowCount(); ++row) {
        const QString action =
            FilterSession::nameOf(session.tables().action, category.integer(row, QStringLiteral("idAction")));
        context.out << category.text(row, NameCategory) << "\taction: " << action
                    << "\thits: " << category.text(row, QStringLiteral("Hits")) << '\n';
        printExpressions(session, category.id(row), context.out);
    }
}

// Names need not be unique in the tables, but the commands find a category by its name, so
// this one refuses a name that is taken.
void runCategoriesAdd(CommandContext &context)
{
    // The name is checked before the session exists, so a bad name fails without opening the data
    // folder.
    const QString name = checkedCategoryName(context.invocation.operands.first());
    FilterSession session(context.invocation);
    filter::FilterTables &tables = session.tables();
    const QString actionName = context.invocation.value(QStringLiteral("action"));
    // With no --action, or an empty one, the category gets filter::ActionKill. A given name is
    // looked up with letter case ignored and must exist.
    const qint64 actionId = actionName.isEmpty() ? qint64(filter::ActionKill)
                                                 : idByName(tables.action, actionName, QStringLiteral("action"));
    // This uses the same exact-name lookup as categoryRow, so the name this command adds can later
    // be found by the other commands.
    if (tables.category.findRow(NameCategory, name) >= 0)
        throw ToolError(QStringLiteral("a category named \"%1\" exists already").arg(name));
    tables.category.append({{NameCategory, name}, {QStringLiteral("idAction"), actionId}});
    tables.post(tables.category);
    session.save();
    context.out << "added category " << name << " (action: " << FilterSession::nameOf(tables.action, actionId)
                << ")\n";
}

void runCategoriesRemove(CommandContext &context)
{
    const QString name = context.invocation.operands.first();
    FilterSession session(context.invocation);
    filter::FilterTables &tables = session.tables();
    const int row = categoryRow(tables, name);
    // The expression rows are collected before any removal, and their count is reported at the
    // end.
    const QList<int> expressions = expressionRows(tables, tables.category.id(row));
    // from the last back, so that the positions of the others stay valid
    for (qsizetype i = expressions.size() - 1; i >= 0; --i)
        tables.expr.removeRow(expressions[i]);
    tables.category.removeRow(row);
    tables.post(tables.expr);
    tables.post(tables.category);
    session.save();
    context.out << "removed category " << name << " and its " << expressions.size()
                << (expressions.size() == 1 ? " expression\n" : " expressions\n");
}

} // namespace filtertool
