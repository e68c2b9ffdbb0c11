#pragma once

#include "platform/table/Table.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <functional>

// A read-only item model over a Table for the grid views. Columns show fields or values
// computed from a row; a row filter and an order by fields choose which rows show and how.
// The model follows the table's signals, so a view stays current while the table changes.
namespace table {

class TableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Computes a column's value from a row position of the table.
    using RowValue = std::function<QVariant(int tableRow)>;
    // True for a row position of the table that the model shows.
    using RowFilter = std::function<bool(int tableRow)>;

    // The raw field value (or computed value) of a cell, beside its display text.
    static constexpr int ValueRole = Qt::UserRole;

    // The table is not owned; the model shows nothing once it is destroyed.
    explicit TableModel(Table *table, QObject *parent = nullptr);

    Table *table() const { return m_table; }

    // Adds a column showing a field; the title defaults to the field's label or name.
    // Throws ValueError for a field the table lacks. Returns the column.
    int addFieldColumn(const QString &field, const QString &title = {});
    // Adds a column whose value is computed per row, e.g. a name looked up in another
    // table. Returns the column.
    int addComputedColumn(const QString &title, RowValue value);
    // The field a column shows, or -1 for a computed column.
    int columnField(int column) const;

    // Shows only the rows the filter accepts; an empty filter shows every row.
    void setFilter(RowFilter filter);
    // Evaluates the filter again and recomputes every value, for when what the filter or
    // a computed column depends on changed outside this table (the current master row).
    void refilter();
    // Orders the rows by these fields (see Table::orderedRows); empty: table order.
    void setOrder(const QStringList &fields);
    void setOrder(const QList<SortKey> &keys);
    // Orders the rows as the table's index of that name does (ValueError for none).
    void setIndex(const QString &name);
    const QList<SortKey> &order() const { return m_order; }

    // Table row position of a model row, or -1 when out of range.
    int tableRow(int modelRow) const;
    // Model row that shows a table row, or -1 when the row is filtered out.
    int modelRow(int tableRow) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Retitles a column, as the translator does when the language changes.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                       int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Column {
        int field = -1;
        QString title;
        RowValue value;
    };

    QList<int> visibleRows() const;
    int appendColumn(Column column);
    void resetRows();
    void onRowInserted(int row);
    void onRowAboutToBeRemoved(int row);
    void onRowRemoved(int row);
    void onValueChanged(int row);
    void onTableDestroyed();

    QPointer<Table> m_table;
    QList<Column> m_columns;
    RowFilter m_filter;
    QList<SortKey> m_order;
    QList<int> m_rows; // table row positions, in model order
    bool m_removing = false;
};

} // namespace table
