/*
 * Implements the expression commands, which list, add and remove expressions of a category found
 * by its exact name. Adding checks the --fields names, the --rule, the content and --case against
 * the open tables, then appends one expr row and saves. Fields are stored as ids in table order,
 * and each field appears only once. Expressions are numbered by their position among the
 * category's rows, as listed by expressionRows, so a number refers to the current listing.
 */
#include "apps/sorvex-filter/Commands.h"
#include "apps/sorvex-filter/FilterRows.h"
#include "apps/sorvex-filter/FilterSession.h"
#include "apps/sorvex-filter/ToolError.h"

#include <algorithm>

namespace filtertool {

namespace {

// Positions in the rule choice from here on (the built-in "Is blank", "Is missing" and
// "Is uppercase") take no content; the desktop's rule dialog draws the same line.
constexpr int FirstRuleWithoutContent = 8;

// The expr column that holds the field ids.
const QString Fields = QStringLiteral("Fields");

// The values of an expression row as checked. For content-free rules, the content stays empty and
// ignoreCase is false.
struct NewExpression {
    QString fields;   // ids in table order joined by ","
    qint64 ruleId = 0;
    bool ignoreCase = true;
    QString content;
};

// The ids of the named fields, in the order of the Fields table (as the rule dialog lists
// them), each once.
QString fieldIds(const table::Table &fields, const QString &names)
{
    // These are row positions, not ids, so that sorting them gives the order in which the Fields
    // table lists the fields.
    QList<int> rows;
    for (const QString &name : names.split(QLatin1Char(','))) {
        // A name that is empty after trimming is rejected. For example, "Subject,,From" throws.
        if (name.trimmed().isEmpty())
            throw cli::UsageError(QStringLiteral("--fields names an empty field: \"%1\"").arg(names));
        const int row = fields.rowOfId(idByName(fields, name, QStringLiteral("field")));
        if (!rows.contains(row))
            rows.append(row);
    }
    // For example, if From is at row 0 with id 1 and Subject at row 2 with id 3, then
    // "Subject,From,subject" gives "1,3".
    std::sort(rows.begin(), rows.end());
    QStringList ids;
    for (int row : rows)
        ids.append(QString::number(fields.id(row)));
    return ids.join(QLatin1Char(','));
}

bool ignoresCase(const QString &choice)
{
    // A missing or empty --case means ignore.
    if (choice.isEmpty() || choice == QLatin1String("ignore"))
        return true;
    if (choice == QLatin1String("exact"))
        return false;
    throw cli::UsageError(QStringLiteral("--case takes ignore or exact, not \"%1\"").arg(choice));
}

int contentSizeChars()
{
    // Returns the declared size of the Content column, or 0 when there is none; 0 skips the length
    // check.
    for (const table::Field &field : filter::exprFields())
        if (field.name == QLatin1String("Content"))
            return field.size;
    return 0;
}

NewExpression checkedExpression(const filter::FilterTables &tables, const cli::Invocation &invocation)
{
    NewExpression e;
    e.fields = fieldIds(tables.fields, invocation.value(QStringLiteral("fields")));
    e.ruleId = idByName(tables.rules, invocation.value(QStringLiteral("rule")), QStringLiteral("rule"));
    // The content test compares the rule's row position in the Rules table, not its id, with
    // FirstRuleWithoutContent.
    const int rulePosition = tables.rules.rowOfId(e.ruleId);
    const QString ruleName = tables.rules.text(rulePosition, QStringLiteral("Name"));
    // A rule without content accepts neither a second operand nor --case.
    if (rulePosition >= FirstRuleWithoutContent) {
        if (invocation.operands.size() > 1)
            throw cli::UsageError(QStringLiteral("the rule %1 takes no content").arg(ruleName));
        if (invocation.has(QStringLiteral("case")))
            throw cli::UsageError(QStringLiteral("the rule %1 takes no --case").arg(ruleName));
        e.ignoreCase = false;
        return e;
    }
    // The content is the optional second operand. When it is missing, the result is empty and the
    // command throws.
    e.content = invocation.operands.value(1);
    if (e.content.isEmpty())
        throw cli::UsageError(QStringLiteral("the rule %1 needs a CONTENT to look for").arg(ruleName));
    const int sizeChars = contentSizeChars();
    if (sizeChars > 0 && e.content.size() > sizeChars)
        throw cli::UsageError(QStringLiteral("the content is longer than %1 characters").arg(sizeChars));
    e.ignoreCase = ignoresCase(invocation.value(QStringLiteral("case")));
    return e;
}

int expressionNumber(const QString &text, int count)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    // Any text that is not a whole number, and 0 or a negative number, is a usage error.
    if (!ok || number < 1)
        throw cli::UsageError(QStringLiteral("NUMBER must be an expression's number as listed, not \"%1\"").arg(text));
    // A number past the end is a ToolError instead. For example, with 1 expression, "3" gives "the
    // category has 1 expression, not 3".
    if (number > count)
        throw ToolError(QStringLiteral("the category has %1 expression%2, not %3")
                            .arg(count)
                            .arg(count == 1 ? QString() : QStringLiteral("s"))
                            .arg(number));
    return number;
}

} // namespace

void runExpressionsList(CommandContext &context)
{
    FilterSession session(context.invocation);
    const int row = categoryRow(session.tables(), context.invocation.operands.first());
    printExpressions(session, session.tables().category.id(row), context.out);
}

void runExpressionsAdd(CommandContext &context)
{
    FilterSession session(context.invocation);
    filter::FilterTables &tables = session.tables();
    // The checks need the open tables to resolve names to ids, so here they run after the session
    // is opened.
    const NewExpression e = checkedExpression(tables, context.invocation);
    const QString category = context.invocation.operands.first();
    const qint64 categoryId = tables.category.id(categoryRow(tables, category));
    tables.expr.append({{QStringLiteral("idFilter"), categoryId},
                        {QStringLiteral("idRule"), e.ruleId},
                        {QStringLiteral("Content"), e.content},
                        {QStringLiteral("CaseMatch"), e.ignoreCase},
                        {Fields, e.fields}});
    tables.post(tables.expr);
    session.save();
    // The number reported is the count of the category's expressions after the append.
    context.out << "added expression " << expressionRows(tables, categoryId).size() << " to " << category << ": "
                << session.filter().FieldStr(e.fields) << ' '
                << FilterSession::nameOf(tables.rules, e.ruleId).toLower();
    if (!e.content.isEmpty())
        context.out << " \"" << e.content << '"';
    context.out << '\n';
}

void runExpressionsRemove(CommandContext &context)
{
    FilterSession session(context.invocation);
    filter::FilterTables &tables = session.tables();
    const QString category = context.invocation.operands.first();
    // The rows come in listed order, so number n refers to rows[n - 1].
    const QList<int> rows = expressionRows(tables, tables.category.id(categoryRow(tables, category)));
    const int number = expressionNumber(context.invocation.operands[1], int(rows.size()));
    tables.expr.removeRow(rows[number - 1]);
    tables.post(tables.expr);
    session.save();
    context.out << "removed expression " << number << " of " << category << '\n';
}

} // namespace filtertool
