/*
 * Prints a data folder's filter categories as text: a line for each category with its action's
 * name and hit count, followed by an indented line for each expression whose idFilter is that
 * category's id. Both loops read the tables a FilterSession loads, and ids become names through
 * FilterSession::nameOf.
 */
#include "apps/sorvex-filter/CommandLine.h"
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterSession.h"

namespace filtertool {

namespace {

// Scans the whole expression table for each category, so a category's expressions appear in the
// table's row order.
void printExpressions(FilterSession &session, qint64 categoryId, QTextStream &out)
{
    const table::Table &expr = session.tables().expr;
    for (int row = 0; row < expr.rowCount(); ++row) {
        if (expr.integer(row, QStringLiteral("idFilter")) != categoryId)
            continue;
        const QString rule = FilterSession::nameOf(session.tables().rules, expr.integer(row, QStringLiteral("idRule")));
        // Columns: the field names through the filter's FieldStr, the rule name, the CaseMatch
        // flag, the quoted content and the hits.
        out << '\t' << session.filter().FieldStr(expr.text(row, QStringLiteral("Fields"))) << '\t' << rule
            << "\tignore case: " << (expr.boolean(row, QStringLiteral("CaseMatch")) ? "yes" : "no") << "\t\""
            << expr.text(row, QStringLiteral("Content")) << "\"\thits: " << expr.text(row, QStringLiteral("Hits"))
            << '\n';
    }
}

} // namespace

// One line per category (name, action, hits), then one indented line per expression.
void runCategories(const QStringList &arguments, CommandContext &context)
{
    QStringList options;
    // Arguments are checked before the session opens the data.
    expectOperands(takeOptions(arguments, {}, options), 0, QStringLiteral("categories"), {});

    FilterSession session(context.dataDirOption);
    const table::Table &category = session.tables().category;
    for (int row = 0; row < category.rowCount(); ++row) {
        const QString action =
            FilterSession::nameOf(session.tables().action, category.integer(row, QStringLiteral("idAction")));
        context.out << category.text(row, QStringLiteral("NameCategory")) << "\taction: " << action
                    << "\thits: " << category.text(row, QStringLiteral("Hits")) << '\n';
        printExpressions(session, category.id(row), context.out);
    }
}

} // namespace filtertool
