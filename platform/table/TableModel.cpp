/*
 * Presents a Table to Qt item views as a read-only grid whose rows are a list of table row
 * positions in display order, computed by visibleRows from the table order or a sort, then
 * narrowed by the filter. Columns show either a table field or the result of a function of the
 * row. Each table signal is answered by comparing the old list with a freshly computed one: when
 * only the affected row differs, views get a precise insert, remove or move, otherwise a full
 * reset.
 */
#include "platform/table/TableModel.h"

#include "platform/table/FieldValue.h"

#include <numeric>

namespace table {

namespace {

// Returns a copy without the entry at that position; -1 leaves it whole, so indexOf results can be
// passed directly.
QList<int> without(QList<int> rows, int position)
{
    if (position >= 0)
        rows.removeAt(position);
    return rows;
}

} // namespace

TableModel::TableModel(Table *table, QObject *parent) : QAbstractTableModel(parent), m_table(table)
{
    connect(table, &Table::rowInserted, this, &TableModel::onRowInserted);
    connect(table, &Table::rowAboutToBeRemoved, this, &TableModel::onRowAboutToBeRemoved);
    connect(table, &Table::rowRemoved, this, &TableModel::onRowRemoved);
    connect(table, &Table::valueChanged, this, [this](int row, int) { onValueChanged(row); });
    connect(table, &Table::aboutToReset, this, &TableModel::beginResetModel);
    // Paired with aboutToReset, this brackets a load: the rows are recomputed while views are in
    // reset.
    connect(table, &Table::reset, this, [this] {
        m_rows = visibleRows();
        endResetModel();
    });
    connect(table, &QObject::destroyed, this, &TableModel::onTableDestroyed);
    m_rows = visibleRows();
}

int TableModel::addFieldColumn(const QString &field, const QString &title)
{
    if (!m_table)
        throw ValueError("the table of this view is gone");
    // field() throws ValueError for an unknown name before any column is added.
    const int index = m_table->field(field);
    const Field &shown = m_table->fields()[index];
    const QString defaultTitle = shown.label.isEmpty() ? shown.name : shown.label;
    return appendColumn({index, title.isEmpty() ? defaultTitle : title, {}});
}

int TableModel::addComputedColumn(const QString &title, RowValue value)
{
    return appendColumn({-1, title, std::move(value)});
}

int TableModel::appendColumn(Column column)
{
    const int position = columnCount();
    beginInsertColumns({}, position, position);
    m_columns.append(std::move(column));
    endInsertColumns();
    return position;
}

int TableModel::columnField(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column].field : -1;
}

void TableModel::setFilter(RowFilter filter)
{
    m_filter = std::move(filter);
    resetRows();
}

void TableModel::refilter()
{
    resetRows();
}

void TableModel::setOrder(const QStringList &fields)
{
    setOrder(ascending(fields));
}

void TableModel::setOrder(const QList<SortKey> &keys)
{
    if (m_table) {
        // Each key's field is looked up first, so an unknown name throws before the order changes.
        for (const SortKey &key : keys)
            m_table->field(key.field);
    }
    m_order = keys;
    resetRows();
}

void TableModel::setIndex(const QString &name)
{
    if (!m_table)
        throw ValueError("the table of this view is gone");
    setOrder(m_table->index(name).keys);
}

int TableModel::tableRow(int modelRow) const
{
    return modelRow >= 0 && modelRow < m_rows.size() ? m_rows[modelRow] : -1;
}

int TableModel::modelRow(int tableRow) const
{
    // A linear search over the shown rows.
    return int(m_rows.indexOf(tableRow));
}

int TableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const
{
    // checkIndex guarantees row and column are in range, so both lists can be indexed directly.
    if (!m_table || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Column &column = m_columns[index.column()];
    const int row = m_rows[index.row()];
    if (column.field < 0) {
        // A computed column answers the display and value roles with the same result, and nothing
        // else.
        const bool wanted = role == Qt::DisplayRole || role == ValueRole;
        return wanted && column.value ? column.value(row) : QVariant();
    }
    const FieldType type = m_table->fields()[column.field].type;
    const QVariant value = m_table->value(row, column.field);
    switch (role) {
    case ValueRole:
        return value;
    case Qt::DisplayRole:
        // Boolean fields show no text; views draw them from CheckStateRole.
        return type == FieldType::Boolean ? QVariant() : QVariant(fieldValueText(type, value));
    case Qt::CheckStateRole:
        if (type != FieldType::Boolean)
            return {};
        return value.toBool() ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_columns.size())
        return m_columns[section].title;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool TableModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    const bool title = role == Qt::DisplayRole || role == Qt::EditRole;
    if (orientation != Qt::Horizontal || !title || section < 0 || section >= m_columns.size())
        return false;
    m_columns[section].title = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    // No editable flag is given, so views do not edit cells.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QList<int> TableModel::visibleRows() const
{
    if (!m_table)
        return {};
    QList<int> rows;
    if (m_order.isEmpty()) {
        // With no order the rows are the table positions 0 to rowCount-1.
        rows.resize(m_table->rowCount());
        std::iota(rows.begin(), rows.end(), 0);
    } else {
        rows = m_table->orderedRows(m_order);
    }
    if (m_filter)
        rows.removeIf([this](int row) { return !m_filter(row); });
    return rows;
}

void TableModel::resetRows()
{
    beginResetModel();
    m_rows = visibleRows();
    endResetModel();
}

// One table row changed place or visibility; when the others stay as they were the view
// gets a precise signal, otherwise (a filter that looks beyond the row) a reset.
void TableModel::onRowInserted(int row)
{
    // Positions at or after the inserted row move up by one: shown [0, 2, 3] with a row inserted
    // at 2 become [0, 3, 4].
    QList<int> shifted = m_rows;
    for (int &shown : shifted) {
        if (shown >= row)
            ++shown;
    }
    const QList<int> next = visibleRows();
    const int position = int(next.indexOf(row));
    // If the fresh list without the new row differs from the shifted old one, other rows moved too
    // and only a reset is correct.
    if (without(next, position) != shifted) {
        resetRows();
        return;
    }
    // The new row is filtered out and nothing shown changed, so the list is updated without a
    // signal.
    if (position < 0) {
        m_rows = next;
        return;
    }
    beginInsertRows({}, position, position);
    m_rows = next;
    endInsertRows();
}

void TableModel::onRowAboutToBeRemoved(int row)
{
    const int position = int(m_rows.indexOf(row));
    // Only a shown row is announced; m_removing records that endRemoveRows is owed in
    // onRowRemoved.
    m_removing = position >= 0;
    if (m_removing)
        beginRemoveRows({}, position, position);
}

void TableModel::onRowRemoved(int row)
{
    QList<int> remaining = without(m_rows, int(m_rows.indexOf(row)));
    for (int &shown : remaining) {
        // Positions above the removed row move down by one to match the table.
        if (shown > row)
            --shown;
    }
    m_rows = remaining;
    if (m_removing) {
        m_removing = false;
        endRemoveRows();
    }
    // A filter that looks at other rows may now show a different set; the fresh list decides.
    if (visibleRows() != m_rows)
        resetRows();
}

void TableModel::onValueChanged(int row)
{
    const int before = int(m_rows.indexOf(row));
    const QList<int> next = visibleRows();
    const int after = int(next.indexOf(row));
    // Apart from this row, the shown rows must be the same and in the same order, or views are
    // reset.
    if (without(m_rows, before) != without(next, after)) {
        resetRows();
        return;
    }
    if (before < 0 && after < 0)
        return;
    if (before < 0) {
        beginInsertRows({}, after, after);
        m_rows = next;
        endInsertRows();
        return;
    }
    if (after < 0) {
        beginRemoveRows({}, before, before);
        m_rows = next;
        endRemoveRows();
        return;
    }
    if (before != after) {
        // Qt takes the destination as the position to insert before in the old numbering, so a
        // move downward adds one: from 1 to 3 passes 4.
        beginMoveRows({}, before, before, {}, after > before ? after + 1 : after);
        m_rows = next;
        endMoveRows();
    }
    // The row is refreshed at its new place; with no columns there is no valid cell to name.
    if (!m_columns.isEmpty())
        Q_EMIT dataChanged(index(after, 0), index(after, columnCount() - 1));
}

void TableModel::onTableDestroyed()
{
    // Views are reset to empty; data and visibleRows give nothing once m_table is null.
    beginResetModel();
    m_table = nullptr;
    m_rows.clear();
    endResetModel();
}

} // namespace table
