/*
 * Classifies a header by walking the cached expression rows in category order and testing each on
 * its fields until one hits. Table edits mark the caches stale through direct connections.
 * RefreshCache then rebuilds the field cache, the expression cache, the outcome keys and the
 * prefilter, in that order, since each step reads the one before. For each header, field texts are
 * cut lazily and kept by slot, outcomes are kept by outcome key and slot under a stamp, and every
 * cut or match is charged against a work limit that stops the walk. The static helpers build
 * expressions from rule templates and tidy field texts.
 */
#include "filter/Filter.h"

#include <QHash>
#include <algorithm>

namespace filter {

namespace {

const QString ContentPlaceholder = QStringLiteral("$&");
const QString SpecialCharacters = QStringLiteral("^$.[()|?+*\\{]}");

bool isTrimmable(QChar c)
{
    // Code points up to 0x20 take in the space and the C0 controls; isSpace adds the other Unicode
    // spaces and Other_Control the remaining controls such as DEL.
    return c.unicode() <= 0x20 || c.isSpace() || c.category() == QChar::Other_Control;
}

// True when some match of the pattern in text is not empty, which is exactly when the
// concatenation of all whole matches is not empty.
bool hasNonEmptyMatch(const regex::Pattern &pattern, const QString &text)
{
    bool found = false;
    // found is overwritten on every match, so it ends true only when the walk stops at a non-empty
    // match; the callback asks to go on while none is found.
    pattern.forEachMatch(text, [&found](const QRegularExpressionMatch &m) {
        found = m.capturedLength(0) > 0;
        return !found;
    });
    return found;
}

} // namespace

// For example id 12 gives "expression 12: " followed by the engine's message.
ExpressionError::ExpressionError(qint64 exprId, const QString &message)
    : std::runtime_error(QStringLiteral("expression %1: %2").arg(exprId).arg(message).toStdString()),
      m_exprId(exprId)
{
}

// m_cache starts empty, so the RefreshCache call below always builds the caches once.
TFilter::TFilter(FilterTables &tables, QObject *parent)
    : QObject(parent), m_tables(tables),
      m_blackList(tables.blackList, BlackListIndex::Comparison::AsStoredIgnoringCase)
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
    // When the tables hold no expression row, m_cache stays empty and each call rebuilds again.
    if (m_cacheStale || m_cache.isEmpty())
        rebuildCaches();
    m_cacheStale = false;
}

void TFilter::rebuildFieldCache()
{
    const table::Table &fields = m_tables.fields;
    m_fieldCache.clear();
    m_fieldSlotById.clear();
    // Slots follow id order; for an id found on two rows, the later row's slot replaces the
    // earlier one in m_fieldSlotById.
    for (int row : fields.orderedRows({QStringLiteral("id")})) {
        FieldEntry entry{fields.text(row, QStringLiteral("id")), fields.text(row, QStringLiteral("Name")),
                         fields.text(row, QStringLiteral("RegularExpr")),
                         fields.text(row, QStringLiteral("Modifier")), std::nullopt};
        // Compiled now so that the prefilter knows which fields it may cut ahead of the
        // walk; one that fails is cut, and fails, only where the walk reaches it.
        try {
            // An empty expression gets no cutter and stays cuttable; its field text is always
            // empty.
            if (!entry.regularExpr.isEmpty())
                entry.cutter.emplace(entry.regularExpr, entry.modifier);
        } catch (const regex::Error &) {
            // fieldTextOf tries the cutter again when the walk reaches this field; the
            // regex::Error thrown there becomes an ExpressionError in recordFirstHit.
            entry.cuttable = false;
        }
        m_fieldSlotById.insert(entry.id, int(m_fieldCache.size()));
        m_fieldCache.append(entry);
    }
}

void TFilter::rebuildCaches()
{
    rebuildFieldCache();

    const table::Table &rules = m_tables.rules;
    QHash<QString, RuleInfo> ruleById;
    // When two rules share an id, the later row replaces the earlier one.
    for (int row = 0; row < rules.rowCount(); ++row)
        ruleById.insert(rules.text(row, QStringLiteral("id")),
                        {rules.text(row, QStringLiteral("Name")), rules.text(row, QStringLiteral("RegularExpr")),
                         rules.text(row, QStringLiteral("Modifier")),
                         rules.boolean(row, QStringLiteral("Result")),
                         rules.boolean(row, QStringLiteral("FieldEnable"))});

    const table::Table &expr = m_tables.expr;
    // Expression rows are grouped by category id in table order; since categories are walked in
    // table order, m_cache holds category order, then row order within it, and rows whose idFilter
    // names no category are left out.
    QHash<QString, QList<int>> exprRowsByCategory;
    for (int row = 0; row < expr.rowCount(); ++row)
        exprRowsByCategory[expr.text(row, QStringLiteral("idFilter"))].append(row);

    m_cache.clear();
    const table::Table &category = m_tables.category;
    for (int catRow = 0; catRow < category.rowCount(); ++catRow) {
        const QList<int> rows = exprRowsByCategory.value(category.text(catRow, QStringLiteral("id")));
        for (int row : rows) {
            CacheEntry e;
            e.row = row;
            e.categoryRow = catRow;
            e.id = expr.text(row, QStringLiteral("id"));
            e.idFilter = expr.text(row, QStringLiteral("idFilter"));
            e.fields = expr.text(row, QStringLiteral("Fields"));
            e.fieldStr = FieldStr(e.fields);
            e.idRule = expr.text(row, QStringLiteral("idRule"));
            e.caseMatch = expr.text(row, QStringLiteral("CaseMatch"));
            e.content = expr.text(row, QStringLiteral("Content"));
            e.hits = expr.text(row, QStringLiteral("Hits"));
            // Fields holds ids separated by commas, such as "3,7", giving one slot each; an id
            // with no Fields row gives -1.
            if (!e.fields.isEmpty())
                for (const QString &id : e.fields.split(QLatin1Char(',')))
                    e.fieldSlots.append(fieldSlot(id));
            const auto rule = ruleById.constFind(e.idRule);
            if (rule != ruleById.constEnd()) {
                e.rule = rule->name;
                e.expression = BuildExpression(rule->regularExpr, e.content);
                // CaseMatch "True" asks to ignore case; for example modifiers "m" become "mi".
                e.modifiers = ApplyCaseMatch(e.caseMatch == QLatin1String("True"), rule->modifier);
                e.ruleResult = rule->result;
                e.ruleFieldEnable = rule->fieldEnable;
                e.comparison = PlainComparison::of(rule->regularExpr, e.modifiers, e.content);
                e.literal = requiredLiteralOf(rule->regularExpr, rule->result, rule->fieldEnable,
                                              e.modifiers, e.content);
            } else {
                // An expression that names no rule cannot be evaluated: it never hits.
                e.fieldSlots.clear();
            }
            m_cache.append(e);
        }
    }
    // Outcome keys and the prefilter both number entries by their index in the finished m_cache,
    // so they must follow the loop.
    assignOutcomeKeys();
    rebuildPrefilter();
}

void TFilter::assignOutcomeKeys()
{
    QHash<QString, int> keys;
    for (CacheEntry &entry : m_cache) {
        // The NUL separators keep, say, expression "ab" with modifiers "c" apart from "a" with
        // "bc"; a true result or field flag adds '1', a false one '0'.
        const QString evaluation = entry.expression + QChar(0) + entry.modifiers + QChar(0)
            + QChar(u'0' + entry.ruleResult) + QChar(u'0' + entry.ruleFieldEnable);
        auto found = keys.constFind(evaluation);
        if (found == keys.cend())
            found = keys.insert(evaluation, int(keys.size()));
        entry.outcomeKey = *found;
    }
    // An outcome sits at key * slots + slot + 1: with 3 fields, key 2 is at 8 for a missing row
    // and at 9 for slot 0.
    const size_t slots = size_t(m_fieldCache.size()) + 1; // + 1: the slot of a missing row
    m_outcomeStamps.assign(size_t(keys.size()) * slots, 0);
    m_outcomes.assign(m_outcomeStamps.size(), 0);
    // ClassifyHeader increments the stamp before use, so the zeroed stamps never read as valid.
    m_headerStamp = 0;
}

// An expression with a literal is left to the automata only when every field it tests can
// be cut without an error; the others are evaluated on every header, as is every
// expression without a literal. An expression without fields is never evaluated.
void TFilter::rebuildPrefilter()
{
    m_prefilter.clear(int(m_fieldCache.size()));
    for (int index = 0; index < m_cache.size(); ++index) {
        const CacheEntry &entry = m_cache.at(index);
        if (entry.fieldSlots.isEmpty())
            continue;
        const bool leftToAutomata = entry.literal
            && std::all_of(entry.fieldSlots.cbegin(), entry.fieldSlots.cend(),
                           [this](int slot) { return slot < 0 || m_fieldCache.at(slot).cuttable; });
        if (!leftToAutomata) {
            m_prefilter.addAlwaysEvaluated(index);
            continue;
        }
        // A field id without a row gives an empty text, where a literal never occurs.
        for (int slot : entry.fieldSlots)
            if (slot >= 0)
                m_prefilter.addLiteral(index, slot, *entry.literal);
    }
    m_prefilter.build();
}

int TFilter::fieldSlot(const QString &idText) const
{
    return m_fieldSlotById.value(idText, -1);
}

const QString &TFilter::fieldTextOf(int slot, const QString &header)
{
    if (!m_fieldDone[slot]) {
        static const QString notCut;
        // A failed charge leaves the field not done and returns an empty text; m_workLimitReached
        // then stops the walk.
        if (!chargeWork(header.size()))
            return notCut;
        FieldEntry &field = m_fieldCache[slot];
        QString matched;
        if (!field.regularExpr.isEmpty()) {
            // Only a field whose expression failed at the rebuild lacks a cutter here; this throws
            // regex::Error again each time it is reached.
            if (!field.cutter)
                field.cutter.emplace(field.regularExpr, field.modifier);
            matched = field.cutter->cut(header);
        }
        m_fieldTexts[slot] = FieldText(matched);
        m_fieldDone[slot] = true;
    }
    return m_fieldTexts[slot];
}

// With the field flag off, the entry hits exactly when the field text is empty, whatever its
// expression.
bool TFilter::entryHits(CacheEntry &entry, const QString &fieldText)
{
    if (!entry.ruleFieldEnable)
        return fieldText.isEmpty();
    bool matchTextEmpty = fieldText.isEmpty();
    // Empty text or an empty expression counts as no match, so the entry then hits only when the
    // rule's result is false.
    if (!fieldText.isEmpty() && !entry.expression.isEmpty()) {
        if (!chargeWork(fieldText.size() + MatchOverheadChars))
            return false;
        if (entry.comparison)
            return entry.comparison->matches(fieldText) == entry.ruleResult;
        // Compiled on first use and kept with the entry; a rejected expression throws
        // regex::Error.
        if (!entry.pattern)
            entry.pattern = regex::Pattern::cached(entry.expression, entry.modifiers);
        matchTextEmpty = !hasNonEmptyMatch(*entry.pattern, fieldText);
    }
    // For example a rule with result true hits when some match is non-empty: matchTextEmpty is
    // false, which differs from true.
    return matchTextEmpty != entry.ruleResult;
}

bool TFilter::entryHitsAt(CacheEntry &entry, int slot, const QString &header)
{
    const size_t at = size_t(entry.outcomeKey) * size_t(m_fieldCache.size() + 1) + size_t(slot + 1);
    if (m_outcomeStamps[at] == m_headerStamp)
        return m_outcomes[at] != 0;
    const QString &fieldText = slot < 0 ? QString() : fieldTextOf(slot, header);
    const bool hit = !m_workLimitReached && entryHits(entry, fieldText);
    // A result cut short by the limit is not stored, so it never passes for the expression's real
    // outcome.
    if (m_workLimitReached)
        return false;
    m_outcomeStamps[at] = m_headerStamp;
    m_outcomes[at] = hit ? 1 : 0;
    return hit;
}

int TFilter::categoryRowOf(const CacheEntry &entry) const
{
    const table::Table &category = m_tables.category;
    const qint64 id = entry.idFilter.toLongLong();
    const int row = entry.categoryRow;
    // The row kept at the rebuild is used only while it still holds the category's id; otherwise
    // the row is looked up by id.
    return row >= 0 && row < category.rowCount() && category.id(row) == id ? row : category.rowOfId(id);
}

int TFilter::ClassifyHeader(const QString &header)
{
    m_actionId = m_categoryId = m_exprId = -1;
    m_reason.clear();
    if (m_tables.program() == Program::Desktop)
        RefreshCache();

    m_fieldTexts.resize(m_fieldCache.size());
    // Texts kept from the previous header stay in m_fieldTexts but are read only once their slot
    // is done again.
    m_fieldDone.fill(false, m_fieldCache.size());
    // Moving the stamp on discards every outcome stored for the previous header.
    ++m_headerStamp;
    m_workDone = 0;
    m_workLimitReached = false;
    m_workLimitExprId.clear();
    // The walk in evaluation order, skipping only the expressions whose literal occurs in
    // none of their fields: those cannot hit, and their patterns compile, so skipping them
    // changes neither the first hit nor the first error. A field cut ahead of the walk may
    // reach the work limit; the walk then stops at the next expression.
    m_prefilter.forEachCandidate(
        [this, &header](int slot) -> const QString & { return fieldTextOf(slot, header); },
        [this, &header](int index) {
            // Returning true ends the walk on a hit or at the limit; when a cut ahead of the walk
            // reached the limit, this expression is recorded without being evaluated.
            const bool hit = !m_workLimitReached && recordFirstHit(m_cache[index], header);
            if (m_workLimitReached)
                m_workLimitExprId = m_cache[index].id;
            return hit || m_workLimitReached;
        });
    return m_actionId;
}

bool TFilter::chargeWork(qint64 chars)
{
    // With the default 64 MiB and a 1 MiB header, 64 cuts reach the limit exactly and are allowed;
    // the 65th fails and adds nothing.
    if (m_workDone + chars > m_workLimitChars) {
        m_workLimitReached = true;
        return false;
    }
    m_workDone += chars;
    return true;
}

QString TFilter::WorkLimitNotice() const
{
    if (!m_workLimitReached)
        return {};
    return QStringLiteral("header not classified: matching stopped at expression %1, past the limit of "
                          "%2 characters of matching work per header; the message is kept as caught by "
                          "no category")
        .arg(m_workLimitExprId, QString::number(m_workLimitChars));
}

bool TFilter::recordFirstHit(CacheEntry &entry, const QString &header)
{
    // Fields are tried in the order of the Fields column, and the first that hits names the
    // reason.
    for (int slot : entry.fieldSlots) {
        bool hit = false;
        try {
            hit = entryHitsAt(entry, slot, header);
        } catch (const regex::Error &error) {
            // The results are set only after a hit, so on this error they stay as ClassifyHeader
            // reset them.
            throw ExpressionError(entry.id.toLongLong(), QString::fromStdString(error.what()));
        }
        if (!hit)
            continue;
        const table::Table &category = m_tables.category;
        const int catRow = categoryRowOf(entry);
        m_categoryId = entry.idFilter.toInt();
        m_exprId = entry.id.toInt();
        // For a rule named "Contains", this reads "Subject" contains "offer"; a missing Fields row
        // gives an empty name.
        m_reason = QStringLiteral("\"%1\" %2 \"%3\"")
                       .arg(slot < 0 ? QString() : m_fieldCache[slot].name, entry.rule.toLower(), entry.content);
        // Without a category row the action stays -1 while the category and expression ids are
        // still set.
        m_actionId = catRow < 0 ? -1 : int(category.integer(catRow, QStringLiteral("idAction")));
        // Hits edits do not mark the caches stale, because watchForEdits ignores that column.
        m_tables.addHit(m_tables.category, m_categoryId, catRow);
        m_tables.addHit(m_tables.expr, m_exprId, entry.row);
        return true;
    }
    return false;
}

QString TFilter::ExtractField(const QString &header, qint64 fieldId) const
{
    const table::Table &fields = m_tables.fields;
    // Reads the Fields table itself, not the cache, and builds a new FieldCutter on each call; a
    // rejected expression throws regex::Error.
    const int row = fields.rowOfId(fieldId);
    if (row < 0)
        return {};
    return cutField(header, fields.text(row, QStringLiteral("RegularExpr")),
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
        // For example "3,99", where 99 has no row, shows as the name of row 3, then ",#99".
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
    // The text after the first "<", cut at the next ">", is kept: "X <y>" gives "y"; without
    // brackets the whole value is trimmed.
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
    // Any "-i" keeps case even beside another "i": "-i" gives false, "mi" true.
    return !modifiers.contains(QLatin1String("-i")) && modifiers.contains(QLatin1Char('i'));
}

QString TFilter::ApplyCaseMatch(bool ignoreCase, const QString &modifiers)
{
    if (ignoreCase == IgnoresCase(modifiers))
        return modifiers;
    QString result = modifiers;
    if (ignoreCase) {
        const qsizetype minusI = result.indexOf(QLatin1String("-i"));
        // Only the minus is removed, leaving the "i": "m-i" becomes "mi".
        if (minusI >= 0)
            result.remove(minusI, 1);
        else
            result.append(QLatin1Char('i'));
    } else {
        // Ignoring case here means an "i" and no "-i" are present, so indexOf never gives -1.
        result.remove(result.indexOf(QLatin1Char('i')), 1);
    }
    return result;
}

QString TFilter::EscapeContent(const QString &content)
{
    QString escaped;
    // Twice the length covers the case where every character is escaped.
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
    // Only the first "$&" is replaced; later ones stay as written. For example "\b$&\b" with "a.b"
    // gives "\ba\.b\b".
    const qsizetype at = expression.indexOf(ContentPlaceholder);
    if (at >= 0)
        expression.replace(at, ContentPlaceholder.size(), EscapeContent(content));
    return expression;
}

QString TFilter::FieldText(const QString &matched)
{
    QString text = matched;
    // CR LF pairs go before trimming, so folded lines join: "x\r\n y" gives "x y".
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
