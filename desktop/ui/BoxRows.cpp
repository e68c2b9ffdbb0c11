/*
 * Row work on the InBox and DelBox tables that needs no widget: moving rows from one box table
 * into the other, taking a display name out of a sender field, collecting the sender addresses a
 * name list lacks, and choosing the rows a Shift+click ticks. The functions keep no state between
 * calls; each reads only its arguments and the field-name constants here.
 */
#include "desktop/ui/BoxRows.h"

#include "filter/Filter.h"

#include <QSet>

namespace desktop {

namespace {

const QString FromField = QStringLiteral("from");
const QString ListNameField = QStringLiteral("name");

// The text after the first `open` up to the next `close` (or the end).
QString enclosed(const QString &text, qsizetype open, QChar close)
{
    // The search starts after `open`, so quotes, where open and close are the same character,
    // still work: for `"Ann Lee" <a@b>` with open 0, end is 8 and mid(1, 7) gives `Ann Lee`.
    const qsizetype end = text.indexOf(close, open + 1);
    return end < 0 ? text.mid(open + 1) : text.mid(open + 1, end - open - 1);
}

} // namespace

const QStringList MovedFields{QStringLiteral("attachment"), QStringLiteral("from"),   QStringLiteral("to"),
                              QStringLiteral("subject"),    QStringLiteral("size"),   QStringLiteral("date"),
                              QStringLiteral("organization"), QStringLiteral("header"), QStringLiteral("idaccount"),
                              QStringLiteral("messagenum"), QStringLiteral("uidl"), QStringLiteral("messageid")};

QList<qint64> moveRows(table::Table &from, const QList<qint64> &ids, table::Table &to, const QVariantMap &extra)
{
    QList<qint64> moved;
    for (const qint64 id : ids) {
        // The row is looked up again for each id, because each removeRow below shifts the
        // positions of the rows after it.
        const int row = from.rowOfId(id);
        if (row < 0)
            continue;
        // `extra` goes in first, so a MovedFields value with the same field name replaces it.
        QVariantMap values = extra;
        for (const QString &field : MovedFields)
            values.insert(field, from.value(row, field));
        // Appending comes before removing: if append throws, this id's row stays in `from`, while
        // the ids handled before it stay moved.
        moved.append(to.id(to.append(values)));
        from.removeRow(row);
    }
    return moved;
}

QString addressBookDisplayName(const QString &from)
{
    QString name;
    // The first test that finds its character wins, in this order: `Ann <a@b>` gives "Ann" (text
    // before "<"), and `a@b (Ann)` gives "Ann" (between the parentheses).
    if (const qsizetype quote = from.indexOf(u'"'); quote >= 0)
        name = enclosed(from, quote, u'"');
    else if (const qsizetype angle = from.indexOf(u'<'); angle >= 0)
        name = from.left(angle);
    else if (const qsizetype parenthesis = from.indexOf(u'('); parenthesis >= 0)
        name = enclosed(from, parenthesis, u')');
    return name.trimmed();
}

QStringList newSenders(const table::Table &box, const QList<int> &rows, const table::Table &list)
{
    QStringList senders;
    // Repeats are detected ignoring case, so for `A@x` then `a@x` only `A@x`, the spelling met
    // first, is returned.
    QSet<QString> seen; // in lower case
    for (const int row : rows) {
        const QString address = filter::TFilter::SenderAddress(box.text(row, FromField));
        const QString folded = address.toLower();
        if (address.isEmpty() || seen.contains(folded))
            continue;
        seen.insert(folded);
        // The list is searched only once for each distinct address, since repeats were skipped
        // above.
        if (list.findRow(ListNameField, address, 0, Qt::CaseInsensitive) < 0)
            senders.append(address);
    }
    return senders;
}

QList<int> rowsToTickUpwards(const QList<bool> &ticked, int clicked)
{
    QList<int> rows;
    if (clicked < 0 || clicked >= ticked.size())
        return rows;
    // Example: ticks [true, false, false] with row 2 clicked gives rows 2 and 1, stopping at the
    // ticked row 0; when no row is ticked, the walk runs down to row 0.
    for (int row = clicked; row >= 0 && !ticked[row]; --row)
        rows.append(row);
    return rows;
}

} // namespace desktop
