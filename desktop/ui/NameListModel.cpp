/*
 * Adapts a table::Table of names to a one-column Qt table model, adding past the table's rows a
 * new row that exists only while it is in editing. The table's reset, insert, remove and value
 * signals become the matching model notifications, so views follow the table while it is read
 * again. An edit lands in m_editing through setData and is posted later by a queued postEditing
 * call. A successful post clears m_editing, while a refusal or exception keeps it and emits
 * rejected. The vertical header shows the mark of the row in editing or of the indicated row.
 */
#include "desktop/ui/NameListGrid.h"

#include "platform/table/Table.h"

#include <exception>

namespace desktop {

namespace {

const QString NameField = QStringLiteral("name");
// The indicator column: the current row, the new row, a table row whose name is being typed.
const QString CurrentMark = QStringLiteral("\u25B6");
const QString NewRowMark = QStringLiteral("*");
const QString EditedRowMark = QStringLiteral("I");

} // namespace

NameListModel::NameListModel(table::Table &list, Poster post, QObject *parent)
    : QAbstractTableModel(parent), m_list(list), m_post(std::move(post)), m_nameField(list.field(NameField))
{
    // The name field's index is looked up once, and the column title falls back to the field's
    // name when the field has no label.
    const table::Field &field = list.fields()[m_nameField];
    m_title = field.label.isEmpty() ? field.name : field.label;
    // Each begin signal of the table opens the matching model call and its end signal closes it,
    // so the model's row numbers change together with the table's.
    connect(&list, &table::Table::aboutToReset, this, [this] { beginResetModel(); });
    connect(&list, &table::Table::reset, this, &NameListModel::onListReset);
    connect(&list, &table::Table::rowAboutToBeInserted, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&list, &table::Table::rowInserted, this, [this] { endInsertRows(); });
    connect(&list, &table::Table::rowAboutToBeRemoved, this, [this](int row) { beginRemoveRows({}, row, row); });
    connect(&list, &table::Table::rowRemoved, this, [this] {
        endRemoveRows();
        // A removed table row that was in editing leaves nothing to post, so editing ends. The new
        // row is exempt because it is not in the table.
        if (m_editing && m_editing->id != TDM::NewRow && m_list.rowOfId(m_editing->id) < 0)
            setEditing(std::nullopt);
    });
    connect(&list, &table::Table::valueChanged, this, [this](int row) {
        // The model has only column 0, so a changed value repaints just that one cell.
        Q_EMIT dataChanged(index(row, 0), index(row, 0));
    });
}

void NameListModel::onListReset()
{
    // a row typed into that another program removed meanwhile is gone with it
    if (m_editing && m_editing->id != TDM::NewRow && m_list.rowOfId(m_editing->id) < 0)
        m_editing.reset();
    endResetModel();
}

qint64 NameListModel::idAt(int row) const
{
    if (row >= 0 && row < m_list.rowCount())
        return m_list.id(row);
    // With 3 table rows and a new row in editing, idAt(3) is TDM::NewRow and idAt(4) is -1.
    // Without a new row in editing, idAt(3) is -1.
    return row == m_list.rowCount() && m_editing && m_editing->id == TDM::NewRow ? TDM::NewRow : -1;
}

int NameListModel::rowOfId(qint64 id) const
{
    if (id == TDM::NewRow)
        return m_editing && m_editing->id == TDM::NewRow ? m_list.rowCount() : -1;
    return m_list.rowOfId(id);
}

int NameListModel::editingRow() const
{
    return m_editing ? rowOfId(m_editing->id) : -1;
}

void NameListModel::startEditing(qint64 id, const QString &text, bool modified)
{
    setEditing(Editing{id, text, modified});
}

void NameListModel::cancelEditing()
{
    setEditing(std::nullopt);
}

void NameListModel::setEditing(std::optional<Editing> editing)
{
    // before is read while the old state is still in place, so both the old and the new row of
    // editing get repainted below.
    const int before = editingRow();
    const bool newBefore = m_editing && m_editing->id == TDM::NewRow;
    const bool newAfter = editing && editing->id == TDM::NewRow;
    const int newRow = m_list.rowCount();
    // rowCount counts the new row only while it is in editing. m_editing must therefore change
    // between the begin and end calls for the view to see the row count move by one.
    if (newBefore && !newAfter) {
        beginRemoveRows({}, newRow, newRow);
        m_editing = std::move(editing);
        endRemoveRows();
    } else if (!newBefore && newAfter) {
        beginInsertRows({}, newRow, newRow);
        m_editing = std::move(editing);
        endInsertRows();
    } else {
        m_editing = std::move(editing);
    }
    // Repaints the cell and the header mark of both rows. A row of -1, or one past rowCount after
    // the new row went away, is skipped.
    for (const int row : {before, editingRow()}) {
        if (row >= 0 && row < rowCount()) {
            Q_EMIT dataChanged(index(row, 0), index(row, 0));
            Q_EMIT headerDataChanged(Qt::Vertical, row, row);
        }
    }
}

void NameListModel::setIndicatedRow(int row)
{
    // Moving the indicator from row 2 to row 5 repaints the headers of rows 2 and 5 only.
    const int before = std::exchange(m_indicatedRow, row);
    for (const int changed : {before, row}) {
        if (changed >= 0 && changed < rowCount())
            Q_EMIT headerDataChanged(Qt::Vertical, changed, changed);
    }
}

int NameListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_list.rowCount() + (m_editing && m_editing->id == TDM::NewRow ? 1 : 0);
}

int NameListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 1;
}

QVariant NameListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The row in editing shows the typed text, not the stored name, so a refused post keeps what
    // the user typed on screen.
    if (m_editing && index.row() == editingRow())
        return m_editing->text;
    if (index.row() >= m_list.rowCount())
        return {};
    return m_list.text(index.row(), NameField);
}

// The name is posted once the editor has closed: a post reads the list's file again, and
// the view would lose the editor it is closing.
bool NameListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // A row outside the model has id -1 and cannot be edited.
    const qint64 id = idAt(index.row());
    if (id < 0)
        return false;
    const QString text = value.toString();
    if (m_editing && m_editing->id == id) {
        // Once modified, a row stays modified, even if the text is typed back to what it was.
        m_editing->modified = m_editing->modified || text != m_editing->text;
        m_editing->text = text;
    } else if (text != m_list.text(index.row(), NameField)) {
        m_editing = Editing{id, text, true};
        Q_EMIT headerDataChanged(Qt::Vertical, index.row(), index.row());
    } else {
        return true;
    }
    Q_EMIT dataChanged(index, index);
    // The call is queued, so postEditing runs after the view has finished closing the editor.
    QMetaObject::invokeMethod(this, &NameListModel::postEditing, Qt::QueuedConnection);
    return true;
}

bool NameListModel::postEditing()
{
    if (!m_editing)
        return true;
    if (!m_editing->modified) {
        cancelEditing(); // a new row left as it was added: nothing to store
        return true;
    }
    NameRejection rejection;
    try {
        // Both a refusal from the poster and a std::exception it throws end in rejected. In either
        // case the row stays in editing with its text.
        rejection.refusal = m_post(m_editing->id, m_editing->text);
        if (!rejection.refusal) {
            cancelEditing();
            return true;
        }
    } catch (const std::exception &error) {
        rejection.error = QString::fromLocal8Bit(error.what());
    }
    Q_EMIT rejected(rejection);
    return false;
}

QVariant NameListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QVariant(m_title) : QVariant();
    // The mark of the row in editing wins over the current-row mark. editingRow is -1 without
    // editing, so m_editing is dereferenced only when it is set.
    if (section == editingRow())
        return m_editing->id == TDM::NewRow ? NewRowMark : EditedRowMark;
    return section == m_indicatedRow ? CurrentMark : QString();
}

bool NameListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role)
{
    // Only the horizontal title of column 0 can be set; it replaces m_title.
    if (orientation != Qt::Horizontal || section != 0 || role != Qt::EditRole)
        return false;
    m_title = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags NameListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Every valid cell can be edited, the new row included.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

} // namespace desktop
