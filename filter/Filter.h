#pragma once

#include "filter/BlackListIndex.h"
#include "filter/ExpressionPrefilter.h"
#include "filter/FieldCutter.h"
#include "filter/FilterTables.h"
#include "filter/PlainComparison.h"
#include "platform/regex/RegExpr.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace filter {

// An e-mail address, as every part of the programs finds one in a text (ExtractEmail, the
// proxy's friends check, the desktop's dialogs).
inline const QString EmailExpression =
    QStringLiteral("[_a-zA-Z\\d\\-\\.]+@([_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+)");

// An expression row whose regular expression the engine rejects. Ends a classification.
class ExpressionError : public std::runtime_error {
public:
    ExpressionError(qint64 exprId, const QString &message);
    qint64 exprId() const { return m_exprId; }

private:
    qint64 m_exprId;
};

// Matching work one classification may do, counted in characters the expressions and field
// cutters are run over: a field cut counts the header's length, a rule applied to a field the
// field text's length and MatchOverheadChars. A header of the largest size a server may send
// (1 MiB) cut into every built-in field and tested by some dozens of expressions on its
// longest field stays below it; an imported set of hundreds of expressions on a field of
// that size does not, and then stops the classification instead of holding a run for minutes.
inline constexpr qint64 DefaultWorkLimitChars = 64LL * 1024 * 1024;
inline constexpr qint64 MatchOverheadChars = 64;

// The filter object: classifies a message header against the user's filter categories and
// offers the small regular-expression helpers the rest of the program uses.
//
// Not thread-safe: the object and its tables are used by one thread at a time (the proxy's
// collector thread while it runs). A change of the tables marks the caches stale on the
// thread that makes it, before the change returns (a direct connection, whatever thread
// the objects were created on), so the next classification never uses a stale cache and
// the flag is never touched by a thread that is not using the filter.
class TFilter : public QObject {
    Q_OBJECT
public:
    explicit TFilter(FilterTables &tables, QObject *parent = nullptr);

    // Returns the action id of the first category whose expression hits, or -1, and sets
    // ActionId, CategoryId, ExprId and Reason. A hit adds 1 to the Hits of the category and
    // of the expression (posted as the tables' write mode says). The desktop rebuilds the
    // caches first when they are stale; the proxy calls RefreshCache itself.
    // Throws ExpressionError for an expression the engine rejects; the results then stay
    // at -1 and the empty reason, and no hit is counted.
    // A header whose classification would do more matching work than the limit is treated
    // as caught by nothing: the walk stops where the limit is reached, the results stay at
    // -1, WorkLimitReached() is true and WorkLimitNotice() says where it stopped, for the
    // caller's log. The count depends only on the header and the tables, so the same header
    // always stops at the same expression.
    int ClassifyHeader(const QString &header);
    bool WorkLimitReached() const { return m_workLimitReached; }
    // Empty unless WorkLimitReached().
    QString WorkLimitNotice() const;
    void setWorkLimit(qint64 chars) { m_workLimitChars = chars; }

    int ActionId() const { return m_actionId; }
    int CategoryId() const { return m_categoryId; }
    int ExprId() const { return m_exprId; }
    const QString &Reason() const { return m_reason; }

    bool CacheStale() const { return m_cacheStale; }
    void setCacheStale() { m_cacheStale = true; }
    // Rebuilds the expression and field caches when stale or when the expression cache is
    // empty, then clears CacheStale.
    void RefreshCache();

    // Text of the Fields row with that id, line breaks kept; empty when no row has the id.
    QString ExtractField(const QString &header, qint64 fieldId) const;
    // The names of the Action ("Action"), Fields ("Field") or Rules ("Rule") rows, in
    // table order, appended to list; any other name appends nothing.
    void FillNames(const QString &tableName, QStringList &list) const;
    // The Fields column as shown: each id replaced by its Fields row's name, joined by ",";
    // an id without a row is shown as "#" and the id.
    QString FieldStr(const QString &fields) const;

    static QString MatchAll(const QString &text, const QString &expression, const QString &modifiers);
    static void CollectMatches(int group, const QString &text, QStringList &list,
                               const QString &modifiers, const QString &expression);
    static QString ExtractEmail(const QString &text);
    static QString SenderAddress(const QString &fromValue);
    static QString ApplyCaseMatch(bool ignoreCase, const QString &modifiers);
    static bool IgnoresCase(const QString &modifiers);
    // Content with a backslash before each of ^ $ . [ ( ) | ? + * \ { ] }.
    static QString EscapeContent(const QString &content);
    // Rule template with its first "$&" replaced by the escaped content.
    static QString BuildExpression(const QString &ruleTemplate, const QString &content);
    // Removes every CR LF pair and trims white space and control characters at both ends.
    static QString FieldText(const QString &matched);

    FilterTables &tables() { return m_tables; }
    // The black list as the desktop's verdict compares it: entries as stored, letter case
    // ignored.
    const BlackListIndex &blackList() const { return m_blackList; }

private:
    struct FieldEntry {
        QString id, name, regularExpr, modifier;
        std::optional<FieldCutter> cutter;
        bool cuttable = true; // its expression compiles (or is empty): cutting never throws
    };
    struct RuleInfo {
        QString name, regularExpr, modifier;
        bool result = false;
        bool fieldEnable = false;
    };
    struct CacheEntry {
        // The row's values as text, as the table shows them.
        QString id, idFilter, fields, fieldStr, idRule, rule, caseMatch, content, hits;
        // Prepared from them for matching.
        QList<int> fieldSlots;   // positions in m_fieldCache, -1 for an id without a row
        QString expression;      // template with the escaped content
        QString modifiers;       // rule modifiers with the case choice applied
        bool ruleResult = false;
        bool ruleFieldEnable = false;
        std::optional<RequiredLiteral> literal; // what it cannot hit without, when proven
        int row = -1, categoryRow = -1;          // where the rows were at the rebuild
        int outcomeKey = -1; // shared by the entries that evaluate alike (see m_outcomes)
        std::optional<PlainComparison> comparison; // stands in for the pattern where it can
        std::optional<regex::Pattern> pattern;
    };

    void rebuildCaches();
    void rebuildFieldCache();
    void rebuildPrefilter();
    int fieldSlot(const QString &idText) const;
    const QString &fieldTextOf(int slot, const QString &header);
    bool entryHits(CacheEntry &entry, const QString &fieldText);
    bool entryHitsAt(CacheEntry &entry, int slot, const QString &header);
    // Tests the entry's fields in order; on a hit sets the results, counts it, returns true.
    bool recordFirstHit(CacheEntry &entry, const QString &header);
    // Adds to the work done; false, and the limit marked reached, when it would pass the limit.
    bool chargeWork(qint64 chars);
    void assignOutcomeKeys();
    int categoryRowOf(const CacheEntry &entry) const;
    void watchForEdits(table::Table &table);

    FilterTables &m_tables;
    int m_actionId = -1;
    int m_categoryId = -1;
    int m_exprId = -1;
    QString m_reason;
    bool m_cacheStale = false;
    QList<CacheEntry> m_cache;
    QList<FieldEntry> m_fieldCache;
    QHash<QString, int> m_fieldSlotById;
    ExpressionPrefilter m_prefilter;
    BlackListIndex m_blackList;
    // Field texts of the header being classified, by field slot; valid while m_fieldDone.
    QList<QString> m_fieldTexts;
    QList<bool> m_fieldDone;
    // Outcomes of the header being classified, by outcome key and field slot, valid where
    // the stamp equals m_headerStamp: the same expression, modifiers and rule on the same
    // field give the same answer, so an expression repeated across categories is matched
    // once per header.
    std::vector<unsigned> m_outcomeStamps;
    std::vector<char> m_outcomes;
    unsigned m_headerStamp = 0;
    qint64 m_workLimitChars = DefaultWorkLimitChars;
    qint64 m_workDone = 0;
    bool m_workLimitReached = false;
    QString m_workLimitExprId; // the expression the walk had reached when the limit stopped it
};

} // namespace filter
