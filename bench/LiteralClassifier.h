#pragma once

#include "filter/FilterTables.h"

#include <QList>
#include <QString>

namespace bench {

struct Classification {
    int actionId = -1;
    int categoryId = -1;
    int exprId = -1;
    QString reason;

    bool operator==(const Classification &) const = default;
};

// Header classification done the plain way, as the reference the cached engine is measured
// and checked against: the expression rows are read once, in evaluation order, but every
// regular expression is compiled anew for each use and every field is cut out of the
// header again for each expression that tests it. Hits are not counted.
class LiteralClassifier {
public:
    // The tables must outlive the classifier; rows changed later are not seen.
    explicit LiteralClassifier(const filter::FilterTables &tables);

    // Throws filter::ExpressionError for a pattern the regular-expression engine rejects.
    Classification classify(const QString &header) const;

    // Expression ids in the order they are tested.
    QList<int> expressionOrder() const;

private:
    struct Entry {
        QString id, idFilter, fields, idRule, rule, caseMatch, content;
    };
    struct FieldRow {
        QString name, regularExpr, modifier;
    };

    FieldRow fieldRow(const QString &idText) const;
    QString fieldText(const QString &header, const FieldRow &field, const Entry &entry) const;
    bool hits(const Entry &entry, const QString &fieldText) const;
    QString matchAll(const QString &text, const QString &pattern, const QString &modifiers,
                     const Entry &entry) const;
    Classification hitBy(const Entry &entry, const FieldRow &field) const;

    const filter::FilterTables &m_tables;
    QList<Entry> m_entries;
};

} // namespace bench
