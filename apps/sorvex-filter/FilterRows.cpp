/*
 * Finds the category and expression rows that the commands name, and prints expression lines. A
 * category must match by exact name, and only one row may have that name. An action, field or rule
 * is found by trimmed name with letter case ignored, and a miss lists all the names in that table.
 * Expressions belong to a category through their idFilter column, and their order in the table
 * gives them their numbers.
 */
#include "apps/sorvex-filter/FilterRows.h"

#include "apps/common/CommandLine.h"
#include "apps/sorvex-filter/ToolError.h"

namespace filtertool {

namespace {

const QString NameCategory = QStringLiteral("NameCategory");
const QString Name = QStringLiteral("Name");

QStringList namesOf(const table::Table &table)
{
    QStringList names;
    for (int row = 0; row < table.rowCount(); ++row)
        names.append(table.text(row, Name));
    return names;
}

} // namespace

int categoryRow(const filter::FilterTables &tables, const QString &name)
{
    const table::Table &category = tables.category;
    // The first exact match is kept; a second search starts just after it.
    const int row = category.findRow(NameCategory, name);
    if (row < 0)
        throw ToolError(QStringLiteral("no category \"%1\" (categories list shows them)").arg(name));
    // A second match makes the name ambiguous, so nothing is chosen.
    if (category.findRow(NameCategory, name, row + 1) >= 0)
        throw ToolError(QStringLiteral("several categories are named \"%1\"; rename them in the desktop client").arg(name));
    return row;
}

QList<int> expressionRows(const filter::FilterTables &tables, qint64 categoryId)
{
    QList<int> rows;
    // Scans the whole expr table, so the rows come in table order.
    for (int row = 0; row < tables.expr.rowCount(); ++row)
        if (tables.expr.integer(row, QStringLiteral("idFilter")) == categoryId)
            rows.append(row);
    return rows;
}

qint64 idByName(const table::Table &table, const QString &name, const QString &what)
{
    // Returns the first row whose Name matches the trimmed name with letter case ignored.
    const int row = table.findRow(Name, name.trimmed(), 0, Qt::CaseInsensitive);
    if (row < 0)
        throw cli::UsageError(
            QStringLiteral("no %1 \"%2\"; the %1s are: %3").arg(what, name, namesOf(table).join(QStringLiteral(", "))));
    return table.id(row);
}

void printExpressions(FilterSession &session, qint64 categoryId, QTextStream &out)
{
    const filter::FilterTables &tables = session.tables();
    const table::Table &expr = tables.expr;
    const QList<int> rows = expressionRows(tables, categoryId);
    for (int i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        out << '\t' << i + 1 << '\t' << session.filter().FieldStr(expr.text(row, QStringLiteral("Fields"))) << '\t'
            << FilterSession::nameOf(tables.rules, expr.integer(row, QStringLiteral("idRule"))) << "\tcase: "
            << (expr.boolean(row, QStringLiteral("CaseMatch")) ? "ignore" : "exact") << "\t\""
            << expr.text(row, QStringLiteral("Content")) << "\"\thits: " << expr.text(row, QStringLiteral("Hits"))
            << '\n';
    }
}

} // namespace filtertool
