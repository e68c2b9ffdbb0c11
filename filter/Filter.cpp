#include "filter/Filter.h"

#include <QHash>

namespace filter {

namespace {

const QString ContentPlaceholder = QStringLiteral("$&");
const QString SpecialCharacters = QStringLiteral("^$.[()|?+*\\{]}");

bool isTrimmable(QChar c)
{
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

// True when some match of the pattern in text is not empty, which is exactly when the
// concatenation of all whole matches is not empty.
bool hasNonEmptyMatch(const regex::Pattern &pattern, const QString &text)
{
    bool found = false;
    pattern.forEachMatch(text, [&found](const QRegularExpressionMatch &m) {
        found = m.capturedLength(0) > 0;
        return !found;
    });
    return found;
}

} // namespace

ExpressionError::ExpressionError(qint64 exprId, const QString &message)
    : std::runtime_error(QStringLiteral("expression %1: %2").arg(exprId).arg(message).toStdString()),
      m_exprId(exprId)
{
}

TFilter::TFilter(FilterTables &tables, QObject *parent) : QObject(parent), m_tables(tables)
{
    watchForEdits(m_tables.category);
    watchForEdits(m_tables.expr);
    watchForEdits(m_tables.rules);
    watchForEdits(m_tables.fields);
    RefreshCache();
}

// Any edit of the tables the caches are built from marks them stale, so that no caller
// can forget it; the hit counters are the exception, since ClassifyHeader itself changes
// them and they take no part in matching.
void TFilter::watchForEdits(table::Table &table)
{
    const int hitsField = table.fieldIndex(QStringLiteral("Hits"));
    auto stale = [this] { m_cacheStale = true; };
    // Direct: a queued notice would reach the thread the objects were created on later, when
    // a run on another thread had classified with the old cache, and would set the flag
    // while that thread reads it.
    connect(&table, &table::Table::rowInserted, this, stale, Qt::DirectConnection);
    connect(&table, &table::Table::rowRemoved, this, stale, Qt::DirectConnection);
    connect(&table, &table::Table::reset, this, stale, Qt::DirectConnection);
    connect(&table, &table::Table::valueChanged, this, [this, hitsField](int, int field) {
        if (field != hitsField)
            m_cacheStale = true;
    }, Qt::DirectConnection);
}

void TFilter::RefreshCache()
{
    if (m_cacheStale || m_cache.isEmpty())
        rebuildCaches();
    m_cacheStale = false;
}

void TFilter::rebuildCaches()
{
    const table::Table &fields = m_tables.fields;
    m_fieldCache.clear();
    m_fieldSlotById.clear();
    for (int row : fields.orderedRows({QStringLiteral("id")})) {
        FieldEntry entry{fields.text(row, QStringLiteral("id")), fields.text(row, QStringLiteral("Name")),
                         fields.text(row, QStringLiteral("RegularExpr")),
                         fields.text(row, QStringLiteral("Modifier")), std::nullopt};
        m_fieldSlotById.insert(entry.id, int(m_fieldCache.size()));
        m_fieldCache.append(entry);
    }

    const table::Table &rules = m_tables.rules;
    QHash<QString, RuleInfo> ruleById;
    for (int row = 0; row < rules.rowCount(); ++row)
        ruleById.insert(rules.text(row, QStringLiteral("id")),
                        {rules.text(row, QStringLiteral("Name")), rules.text(row, QStringLiteral("RegularExpr")),
                         rules.text(row, QStringLiteral("Modifier")),
                         rules.boolean(row, QStringLiteral("Result")),
                         rules.boolean(row, QStringLiteral("FieldEnable"))});

    const table::Table &expr = m_tables.expr;
    QHash<QString, QList<int>> exprRowsByCategory;
    for (int row = 0; row < expr.rowCount(); ++row)
        exprRowsByCategory[expr.text(row, QStringLiteral("idFilter"))].append(row);

    m_cache.clear();
    const table::Table &category = m_tables.category;
    for (int catRow = 0; catRow < category.rowCount(); ++catRow) {
        const QList<int> rows = exprRowsByCategory.value(category.text(catRow, QStringLiteral("id")));
        for (int row : rows) {
            CacheEntry e;
            e.id = expr.text(row, QStringLiteral("id"));
            e.idFilter = expr.text(row, QStringLiteral("idFilter"));
            e.fields = expr.text(row, QStringLiteral("Fields"));
            e.fieldStr = FieldStr(e.fields);
            e.idRule = expr.text(row, QStringLiteral("idRule"));
            e.caseMatch = expr.text(row, QStringLiteral("CaseMatch"));
            e.content = expr.text(row, QStringLiteral("Content"));
            e.hits = expr.text(row, QStringLiteral("Hits"));
            if (!e.fields.isEmpty())
                for (const QString &id : e.fields.split(QLatin1Char(',')))
                    e.fieldSlots.append(fieldSlot(id));
            const auto rule = ruleById.constFind(e.idRule);
            if (rule != ruleById.constEnd()) {
                e.rule = rule->name;
                e.expression = BuildExpression(rule->regularExpr, e.content);
                e.modifiers = ApplyCaseMatch(e.caseMatch == QLatin1String("True"), rule->modifier);
                e.ruleResult = rule->result;
                e.ruleFieldEnable = rule->fieldEnable;
            } else {
                // An expression that names no rule cannot be evaluated: it never hits.
                e.fieldSlots.clear();
            }
            m_cache.append(e);
        }
    }
}

int TFilter::fieldSlot(const QString &idText) const
{
    return m_fieldSlotById.value(idText, -1);
}

const QString &TFilter::fieldTextOf(int slot, const QString &header)
{
    if (!m_fieldDone[slot]) {
        FieldEntry &field = m_fieldCache[slot];
        QString matched;
        if (!field.regularExpr.isEmpty()) {
            if (!field.pattern)
                field.pattern = regex::Pattern::cached(field.regularExpr, field.modifier);
            matched = field.pattern->matchAll(header);
        }
        m_fieldTexts[slot] = FieldText(matched);
        m_fieldDone[slot] = true;
    }
    return m_fieldTexts[slot];
}

bool TFilter::entryHits(CacheEntry &entry, const QString &fieldText)
{
    if (!entry.ruleFieldEnable)
        return fieldText.isEmpty();
    bool matchTextEmpty = fieldText.isEmpty();
    if (!fieldText.isEmpty() && !entry.expression.isEmpty()) {
        if (!entry.pattern)
            entry.pattern = regex::Pattern::cached(entry.expression, entry.modifiers);
        matchTextEmpty = !hasNonEmptyMatch(*entry.pattern, fieldText);
    }
    return matchTextEmpty != entry.ruleResult;
}

int TFilter::ClassifyHeader(const QString &header)
{
    m_actionId = m_categoryId = m_exprId = -1;
    m_reason.clear();
    if (m_tables.program() == Program::Desktop)
        RefreshCache();

    m_fieldTexts.resize(m_fieldCache.size());
    m_fieldDone.fill(false, m_fieldCache.size());
    for (CacheEntry &entry : m_cache) {
        for (int slot : entry.fieldSlots) {
            bool hit = false;
            try {
                hit = entryHits(entry, slot < 0 ? QString() : fieldTextOf(slot, header));
            } catch (const regex::Error &error) {
                throw ExpressionError(entry.id.toLongLong(), QString::fromStdString(error.what()));
            }
            if (!hit)
                continue;
            const table::Table &category = m_tables.category;
            const int catRow = category.rowOfId(entry.idFilter.toLongLong());
            m_categoryId = entry.idFilter.toInt();
            m_exprId = entry.id.toInt();
            m_reason = QStringLiteral("\"%1\" %2 \"%3\"")
                           .arg(slot < 0 ? QString() : m_fieldCache[slot].name, entry.rule.toLower(),
                                entry.content);
            m_actionId = catRow < 0 ? -1 : int(category.integer(catRow, QStringLiteral("idAction")));
            countHit(m_categoryId, m_exprId);
            return m_actionId;
        }
    }
    return m_actionId;
}

void TFilter::countHit(qint64 categoryId, qint64 exprId)
{
    m_tables.addHit(m_tables.category, categoryId);
    m_tables.addHit(m_tables.expr, exprId);
}

QString TFilter::ExtractField(const QString &header, qint64 fieldId) const
{
    const table::Table &fields = m_tables.fields;
    const int row = fields.rowOfId(fieldId);
    if (row < 0)
        return {};
    return MatchAll(header, fields.text(row, QStringLiteral("RegularExpr")),
                    fields.text(row, QStringLiteral("Modifier")));
}

void TFilter::FillNames(const QString &tableName, QStringList &list) const
{
    const table::Table *table = nullptr;
    if (tableName == QLatin1String("Action"))
        table = &m_tables.action;
    else if (tableName == QLatin1String("Field"))
        table = &m_tables.fields;
    else if (tableName == QLatin1String("Rule"))
        table = &m_tables.rules;
    if (!table)
        return;
    for (int row = 0; row < table->rowCount(); ++row)
        list.append(table->text(row, QStringLiteral("Name")));
}

QString TFilter::FieldStr(const QString &fields) const
{
    if (fields.isEmpty())
        return {};
    const table::Table &table = m_tables.fields;
    QStringList names;
    for (const QString &id : fields.split(QLatin1Char(','))) {
        const int row = table.findRow(QStringLiteral("id"), id);
        names.append(row < 0 ? QLatin1Char('#') + id : table.text(row, QStringLiteral("Name")));
    }
    return names.join(QLatin1Char(','));
}

QString TFilter::MatchAll(const QString &text, const QString &expression, const QString &modifiers)
{
    return regex::MatchAll(text, expression, modifiers);
}

void TFilter::CollectMatches(int group, const QString &text, QStringList &list, const QString &modifiers,
                             const QString &expression)
{
    regex::CollectMatches(group, text, list, modifiers, expression);
}

QString TFilter::ExtractEmail(const QString &text)
{
    return regex::Pattern::cached(EmailExpression, QString()).firstMatch(text).trimmed();
}

QString TFilter::SenderAddress(const QString &fromValue)
{
    QString address = fromValue;
    const qsizetype open = address.indexOf(QLatin1Char('<'));
    if (open >= 0)
        address = address.mid(open + 1);
    const qsizetype close = address.indexOf(QLatin1Char('>'));
    if (close >= 0)
        address.truncate(close);
    return address.trimmed();
}

bool TFilter::IgnoresCase(const QString &modifiers)
{
    return !modifiers.contains(QLatin1String("-i")) && modifiers.contains(QLatin1Char('i'));
}

QString TFilter::ApplyCaseMatch(bool ignoreCase, const QString &modifiers)
{
    if (ignoreCase == IgnoresCase(modifiers))
        return modifiers;
    QString result = modifiers;
    if (ignoreCase) {
        const qsizetype minusI = result.indexOf(QLatin1String("-i"));
        if (minusI >= 0)
            result.remove(minusI, 1);
        else
            result.append(QLatin1Char('i'));
    } else {
        result.remove(result.indexOf(QLatin1Char('i')), 1);
    }
    return result;
}

QString TFilter::EscapeContent(const QString &content)
{
    QString escaped;
    escaped.reserve(content.size() * 2);
    for (QChar c : content) {
        if (SpecialCharacters.contains(c))
            escaped.append(QLatin1Char('\\'));
        escaped.append(c);
    }
    return escaped;
}

QString TFilter::BuildExpression(const QString &ruleTemplate, const QString &content)
{
    QString expression = ruleTemplate;
    const qsizetype at = expression.indexOf(ContentPlaceholder);
    if (at >= 0)
        expression.replace(at, ContentPlaceholder.size(), EscapeContent(content));
    return expression;
}

QString TFilter::FieldText(const QString &matched)
{
    QString text = matched;
    text.remove(QLatin1String("\r\n"));
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace filter
