#pragma once

#include "platform/table/Table.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// What the InBox and DelBox views do to the rows of the boxes, apart from any widget.
namespace desktop {

// The fields a row takes along when it moves to the other box: not its id, tick, action or
// reason.
extern const QStringList MovedFields;

// Moves the rows of these ids, in this order, from one box to the other: each becomes a new
// row of `to` with the MovedFields and the values of `extra` (the reason a row moved into the
// DelBox gets), and only then leaves `from`, so a row the target refuses (table::ValueError)
// stays where it was. Ids without a row are passed over. Returns the new rows' ids.
QList<qint64> moveRows(table::Table &from, const QList<qint64> &ids, table::Table &to, const QVariantMap &extra = {});

// The name the address book gets for the sender of a `from` value: the text between the
// first two double quotes when there is one; else the text before "<" when there is one;
// else the text between "(" and ")" when there is "("; else none. Trimmed. A quote or
// parenthesis left open runs to the end of the text.
QString addressBookDisplayName(const QString &from);

// The sender addresses (TFilter::SenderAddress of `from`) of these box rows that a friends or
// black list does not hold yet, in row order: an address the list has in any letter case, a
// blank one and one met before in these rows are left out.
QStringList newSenders(const table::Table &box, const QList<int> &rows, const table::Table &list);

// The rows a Shift+click ticks, given the ticks of the rows shown from the first one down to
// at least the clicked one: the clicked row and those above it, going up, until a ticked
// row or past the first row. Nothing for a row that is not shown.
QList<int> rowsToTickUpwards(const QList<bool> &ticked, int clicked);

} // namespace desktop
