/*
 * Classifies a mail header by walking expression rows in category order and returning the first
 * expression that hits. The constructor joins the category, expr and rules tables into entries
 * once. classify splits each entry's field ids and cuts each field out of the header with its
 * Fields row pattern. hits then builds the rule's pattern around the escaped content and weighs
 * the match against the rule's Result flag. A pattern the engine rejects surfaces as
 * filter::ExpressionError naming the expression.
 */
#include "bench/LiteralClassifier.h"

#include "filter/Filter.h"
#include "platform/regex/RegExpr.h"

namespace bench {
namespace {

// Backslash-escapes every regular-expression metacharacter so the content matches literally; "$$$"
// becomes "\$\$\$". The reserve covers the worst case, where every character is escaped.
QString escapedContent(const QString &content)
{
    static const QString special = QStringLiteral("^$.[()|?+*\\{]}");
    QString out;
    out.reserve(content.size() * 2);
    for (const QChar c : content) {
        if (special.contains(c))
            out += u'\\';
        out += c;
    }
    return out;
}

// Only the first "$&" is replaced: "(?:$&)" with "Kredit" gives "(?:Kredit)", while a template
// without one, such as "\d{24,}", comes back unchanged.
QString withContent(QString ruleTemplate, const QString &escaped)
{
    const qsizetype at = ruleTemplate.indexOf(QStringLiteral("$&"));
    if (at >= 0)
        ruleTemplate.replace(at, 2, escaped);
    return ruleTemplate;
}

bool isBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

QString trimmedField(QString text)
{
    // Removing every CRLF joins a folded header line back into one, so words spanning the fold can
    // match.
    text.remove(QStringLiteral("\r\n"));
    qsizetype begin = 0;
    qsizetype end = text.size();
    // A field that is all blanks or control characters ends up empty, which hits treats as an
    // absent field.
    while (begin < end && isBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && isBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

LiteralClassifier::LiteralClassifier(const filter::FilterTables &tables) : m_tables(tables)
{
    const table::Table &category = tables.category;
    const table::Table &expr = tables.expr;
    // Categories form the outer loop and expressions the inner, so entries follow category row
    // order and then expr row order within a category; classify and expressionOrder both use that
    // order.
    for (int c = 0; c < category.rowCount(); ++c) {
        const QString categoryId = category.text(c, QStringLiteral("id"));
        for (int e = 0; e < expr.rowCount(); ++e) {
            if (expr.text(e, QStringLiteral("idFilter")) != categoryId)
                continue;
            Entry entry{expr.text(e, QStringLiteral("id")),
                        categoryId,
                        expr.text(e, QStringLiteral("Fields")),
                        expr.text(e, QStringLiteral("idRule")),
                        {},
                        expr.text(e, QStringLiteral("CaseMatch")),
                        expr.text(e, QStringLiteral("Content"))};
            // The rule name serves only the reason text; an expression whose rule row is missing
            // keeps an empty name.
            const int ruleRow = tables.rules.rowOfId(entry.idRule.toLongLong());
            if (ruleRow >= 0)
                entry.rule = tables.rules.text(ruleRow, QStringLiteral("Name"));
            m_entries << entry;
        }
    }
}

Classification LiteralClassifier::classify(const QString &header) const
{
    for (const Entry &entry : m_entries) {
        if (entry.fields.isEmpty())
            continue;
        for (const QString &idText : entry.fields.split(u',')) {
            const FieldRow field = fieldRow(idText);
            // The first field of the first entry that hits decides, and later entries are never
            // tested.
            if (hits(entry, fieldText(header, field, entry)))
                return hitBy(entry, field);
        }
    }
    // With no hit, every id stays at -1 and the reason stays empty.
    return {};
}

QList<int> LiteralClassifier::expressionOrder() const
{
    QList<int> ids;
    for (const Entry &entry : m_entries)
        ids << entry.id.toInt();
    return ids;
}

LiteralClassifier::FieldRow LiteralClassifier::fieldRow(const QString &idText) const
{
    const table::Table &fields = m_tables.fields;
    // Linear scan on every lookup; an unknown id yields an all-empty FieldRow.
    for (int row = 0; row < fields.rowCount(); ++row) {
        if (fields.text(row, QStringLiteral("id")) == idText)
            return {fields.text(row, QStringLiteral("Name")),
                    fields.text(row, QStringLiteral("RegularExpr")),
                    fields.text(row, QStringLiteral("Modifier"))};
    }
    return {};
}

QString LiteralClassifier::fieldText(const QString &header, const FieldRow &field,
                                     const Entry &entry) const
{
    return trimmedField(matchAll(header, field.regularExpr, field.modifier, entry));
}

bool LiteralClassifier::hits(const Entry &entry, const QString &fieldText) const
{
    const table::Table &rules = m_tables.rules;
    const int ruleRow = rules.rowOfId(entry.idRule.toLongLong());
    // With no rule row, or with FieldEnable off, the expression hits exactly when the field is
    // empty.
    if (ruleRow < 0 || !rules.boolean(ruleRow, QStringLiteral("FieldEnable")))
        return fieldText.isEmpty();
    const QString expression = withContent(rules.text(ruleRow, QStringLiteral("RegularExpr")),
                                           escapedContent(entry.content));
    const QString modifiers = filter::TFilter::ApplyCaseMatch(
        entry.caseMatch == QStringLiteral("True"), rules.text(ruleRow, QStringLiteral("Modifier")));
    // An empty field or an empty pattern skips matching, and the field text itself stands as the
    // match.
    const QString matchText = fieldText.isEmpty() || expression.isEmpty()
        ? fieldText
        : matchAll(fieldText, expression, modifiers, entry);
    // Result says whether a match means a hit: with Result true a non-empty match hits, and with
    // Result false the expression hits only when nothing matched.
    return matchText.isEmpty() != rules.boolean(ruleRow, QStringLiteral("Result"));
}

QString LiteralClassifier::matchAll(const QString &text, const QString &pattern,
                                    const QString &modifiers, const Entry &entry) const
{
    try {
        return regex::Pattern(pattern, regex::parseModifiers(modifiers)).matchAll(text);
    } catch (const regex::Error &error) {
        // Rewrapped so the caller learns which expression's pattern was rejected.
        throw filter::ExpressionError(entry.id.toLongLong(), QString::fromUtf8(error.what()));
    }
}

Classification LiteralClassifier::hitBy(const Entry &entry, const FieldRow &field) const
{
    Classification result;
    result.categoryId = entry.idFilter.toInt();
    result.exprId = entry.id.toInt();
    // With field name F, rule "Contains as a group" and content "Kredit", this reads "F" contains
    // as a group "Kredit".
    result.reason = u'"' + field.name + QStringLiteral("\" ") + entry.rule.toLower()
        + QStringLiteral(" \"") + entry.content + u'"';
    const table::Table &category = m_tables.category;
    const int row = category.rowOfId(result.categoryId);
    // actionId stays -1 when the category row is gone.
    result.actionId = row >= 0 ? int(category.integer(row, QStringLiteral("idAction"))) : -1;
    return result;
}

} // namespace bench
