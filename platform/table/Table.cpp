/*
 * Holds a table's fields, rows, ids and named indexes in memory and emits signals around row
 * insertions, removals, value changes and resets. Every value entering a row passes through
 * convert, and setters add the AutoInc and required rules through checked, so cells hold only
 * canonical types. An AutoInc field is filled from m_nextId on append, and m_modified is set by
 * edits that change data. Orderings are computed on demand as lists of row positions; an index
 * stores only its sort keys.
 */
#include "platform/table/Table.h"

#include "platform/table/FieldValue.h"

#include <algorithm>
#include <numeric>

namespace table {

namespace {

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two nulls are the same, null and a value differ, and two values compare with QVariant
    // equality.
    return a.isValid() == b.isValid() && (!a.isValid() || a == b);
}

} // namespace

Table::Table(const QString &name, const QList<Field> &fields, QObject *parent)
    : QObject(parent), m_name(name), m_fields(fields)
{
    for (int i = 0; i < m_fields.size(); ++i) {
        const bool assigned = m_fields[i].type == FieldType::AutoInc;
        // Defaults are converted once here, so a bad default throws ValueError from the
        // constructor; an AutoInc default is dropped since the table assigns ids.
        m_fields[i].defaultValue = assigned ? QVariant() : convert(i, m_fields[i].defaultValue);
    }
}

QStringList Table::fieldNames() const
{
    QStringList names;
    for (const Field &field : m_fields)
        names.append(field.name);
    return names;
}

int Table::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        // Names match regardless of case, and the first match wins.
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Table::field(const QString &name) const
{
    const int index = fieldIndex(name);
    if (index < 0)
        throw ValueError(QStringLiteral("table %1 has no field %2").arg(m_name, name).toStdString());
    return index;
}

QVariant Table::value(int row, int field) const
{
    // A bad position throws std::out_of_range rather than ValueError.
    if (row < 0 || row >= rowCount() || field < 0 || field >= m_fields.size())
        throw std::out_of_range("table: no cell at that row and field");
    return m_rows[row][field];
}

QString Table::text(int row, const QString &field) const
{
    const int index = this->field(field);
    return fieldValueText(m_fields[index].type, value(row, index));
}

qint64 Table::integer(int row, const QString &field) const
{
    // A null cell reads as 0 here and as false in boolean, as QVariant conversions of an invalid
    // value give.
    return value(row, field).toLongLong();
}

bool Table::boolean(int row, const QString &field) const
{
    return value(row, field).toBool();
}

void Table::setValue(int row, int field, const QVariant &value)
{
    const QVariant current = this->value(row, field);
    // Conversion and checks run before anything changes, so a refused value leaves the row as it
    // was.
    const QVariant converted = checked(field, value);
    // An unchanged value sets neither the modified flag nor a signal.
    if (sameValue(current, converted))
        return;
    m_rows[row][field] = converted;
    m_modified = true;
    Q_EMIT valueChanged(row, field);
}

void Table::setValues(int row, const QVariantMap &values)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("table: no row at that position");
    QList<std::pair<int, QVariant>> converted;
    // All values are converted and checked before the first is written, so one bad entry changes
    // nothing in the row.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int index = field(it.key());
        converted.append({index, checked(index, it.value())});
    }
    for (const auto &[index, value] : converted)
        setValue(row, index, value);
}

QVariant Table::checked(int field, const QVariant &value) const
{
    const Field &target = m_fields[field];
    if (target.type == FieldType::AutoInc)
        throw ValueError(QStringLiteral("%1.%2 is assigned by the table").arg(m_name, target.name).toStdString());
    const QVariant converted = convert(field, value);
    // Checked after conversion, so blank text for an Integer, which converts to null, is refused
    // for a required field.
    if (target.required && isEmptyValue(converted))
        throw ValueError(QStringLiteral("%1.%2 must not be empty").arg(m_name, target.name).toStdString());
    return converted;
}

void Table::raiseNextId(qint64 atLeast)
{
    if (atLeast > m_nextId) {
        // Capped at kLargestId + 1 so a huge request makes append report running out of ids rather
        // than hand out an id past 2^53.
        m_nextId = std::min(atLeast, kLargestId + 1);
        m_modified = true;
    }
}

int Table::append(const QVariantMap &values)
{
    QList<QVariant> newRow;
    for (const Field &field : m_fields)
        newRow.append(field.defaultValue);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const int index = field(it.key());
        if (m_fields[index].type == FieldType::AutoInc)
            throw ValueError(QStringLiteral("%1.%2 is assigned by the table").arg(m_name, it.key()).toStdString());
        newRow[index] = convert(index, it.value());
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].required && m_fields[i].type != FieldType::AutoInc && isEmptyValue(newRow[i]))
            throw ValueError(QStringLiteral("%1.%2 must not be empty").arg(m_name, m_fields[i].name).toStdString());
    }
    const int idField = autoIncField();
    if (idField >= 0) {
        // m_nextId reaches kLargestId + 1 after the last id is used or through raiseNextId's cap.
        if (m_nextId > kLargestId)
            throw ValueError(QStringLiteral("table %1 has run out of ids").arg(m_name).toStdString());
        newRow[idField] = QVariant(qlonglong(m_nextId));
    }
    const int position = rowCount();
    Q_EMIT rowAboutToBeInserted(position);
    m_rows.append(newRow);
    // Example: with m_nextId at 7 the new row holds id 7 and the next append gets 8; removed rows
    // never give their ids back.
    if (idField >= 0)
        ++m_nextId;
    m_modified = true;
    Q_EMIT rowInserted(position);
    return position;
}

void Table::removeRow(int row)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("table: no row to remove at that position");
    Q_EMIT rowAboutToBeRemoved(row);
    m_rows.removeAt(row);
    m_modified = true;
    Q_EMIT rowRemoved(row);
}

void Table::clear()
{
    Q_EMIT aboutToReset();
    // Clearing an empty table is not a change; m_nextId is kept, so ids continue after the cleared
    // rows.
    if (!m_rows.isEmpty())
        m_modified = true;
    m_rows.clear();
    Q_EMIT reset();
}

void Table::recreate()
{
    clear();
    m_nextId = 1;
}

void Table::copyRowsFrom(const Table &other)
{
    // Names must match exactly, in the same order and case; field types are not compared.
    if (other.fieldNames() != fieldNames())
        throw ValueError(QStringLiteral("table %1 cannot take the rows of %2: their fields differ")
                             .arg(m_name, other.m_name)
                             .toStdString());
    Q_EMIT aboutToReset();
    m_rows = other.m_rows;
    m_nextId = other.m_nextId;
    // The copy matches its source, so it is marked unchanged.
    m_modified = false;
    Q_EMIT reset();
}

qint64 Table::id(int row) const
{
    const int idField = autoIncField();
    if (idField < 0)
        return -1;
    const QVariant stored = value(row, idField);
    // -1 when the table has no AutoInc field or the id cell is null.
    return stored.isValid() ? stored.toLongLong() : -1;
}

int Table::rowOfId(qint64 id) const
{
    const int idField = autoIncField();
    if (idField < 0)
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        const QVariant &stored = m_rows[row][idField];
        if (stored.isValid() && stored.toLongLong() == id)
            return row;
    }
    return -1;
}

int Table::findRow(const QString &field, const QString &value, int from, Qt::CaseSensitivity cs) const
{
    const int index = this->field(field);
    for (int row = std::max(from, 0); row < rowCount(); ++row) {
        // Matching is on display text, so a Boolean is found with "True" or "False" and a DateTime
        // with its ISO text; a negative from starts at row 0.
        if (fieldValueText(m_fields[index].type, m_rows[row][index]).compare(value, cs) == 0)
            return row;
    }
    return -1;
}

QList<SortKey> ascending(const QStringList &fields)
{
    QList<SortKey> keys;
    for (const QString &name : fields)
        keys.append({name, false});
    return keys;
}

QList<int> Table::orderedRows(const QStringList &fields) const
{
    return orderedRows(ascending(fields));
}

QList<int> Table::orderedRows(const QList<SortKey> &keys) const
{
    QList<std::pair<int, bool>> columns; // field position, descending
    for (const SortKey &key : keys)
        columns.append({field(key.field), key.descending});
    QList<int> rows(rowCount());
    std::iota(rows.begin(), rows.end(), 0);
    // Stable sort: rows equal on every key keep their table order, and with no keys the rows come
    // back in table order.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (const auto &[column, descending] : columns) {
            const int order = compareFieldValues(m_fields[column].type, m_rows[a][column], m_rows[b][column]);
            if (order != 0)
                return descending ? order > 0 : order < 0;
        }
        return false;
    });
    return rows;
}

void Table::addIndex(const Index &index)
{
    if (index.name.isEmpty())
        throw ValueError(QStringLiteral("table %1: an index needs a name").arg(m_name).toStdString());
    if (indexNames().contains(index.name, Qt::CaseInsensitive))
        throw ValueError(QStringLiteral("table %1 has an index %2 already").arg(m_name, index.name).toStdString());
    // field() throws for an unknown name, so an index is added only when all its keys exist.
    for (const SortKey &key : index.keys)
        field(key.field);
    m_indexes.append(index);
}

QStringList Table::indexNames() const
{
    QStringList names;
    for (const Index &index : m_indexes)
        names.append(index.name);
    return names;
}

const Index &Table::index(const QString &name) const
{
    for (const Index &index : m_indexes)
        if (index.name.compare(name, Qt::CaseInsensitive) == 0)
            return index;
    throw ValueError(QStringLiteral("table %1 has no index %2").arg(m_name, name).toStdString());
}

void Table::setCurrentIndex(const QString &name)
{
    // The index's own spelling is stored, so asking for "BYNAME" after "byName" emits nothing.
    const QString current = index(name).name;
    if (current == m_currentIndex)
        return;
    m_currentIndex = current;
    Q_EMIT currentIndexChanged(current);
}

QList<int> Table::indexedRows() const
{
    return orderedRows(m_currentIndex.isEmpty() ? QList<SortKey>() : index(m_currentIndex).keys);
}

QVariant Table::convert(int field, const QVariant &value) const
{
    const QString what = QStringLiteral("%1.%2").arg(m_name, m_fields[field].name);
    return toFieldValue(m_fields[field], value, what);
}

int Table::autoIncField() const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].type == FieldType::AutoInc)
            return i;
    }
    return -1;
}

} // namespace table
