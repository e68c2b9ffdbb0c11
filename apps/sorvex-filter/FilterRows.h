#pragma once

#include "apps/sorvex-filter/FilterSession.h"

#include <QList>
#include <QString>
#include <QTextStream>

// Finding and showing the rows that the category and expression commands name.
namespace filtertool {

// The row of the one category named exactly `name` (letter case included, as import finds
// it). Throws ToolError when no category or several have that name.
int categoryRow(const filter::FilterTables &tables, const QString &name);

// The rows of a category's expressions, in insertion order; an expression's number is its
// position here counted from 1.
QList<int> expressionRows(const filter::FilterTables &tables, qint64 categoryId);

// The id of the row of `table` (Action, Fields or Rules) whose Name is `name`, letter case
// aside. Throws cli::UsageError naming the choices; `what` is "action", "field" or "rule".
qint64 idByName(const table::Table &table, const QString &name, const QString &what);

// One indented line per expression of the category: number, fields, rule, case, content,
// hits.
void printExpressions(FilterSession &session, qint64 categoryId, QTextStream &out);

} // namespace filtertool
