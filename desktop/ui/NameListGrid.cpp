/*
 * Sets up the table view over a NameListModel: whole rows are marked, names are edited in place in
 * the one column, and the vertical header is a narrow, fixed row indicator. The model resets on
 * every post, so the grid saves the marked and current rows by id before a reset and restores them
 * after it. It also lets its frame commit or drop the editor, reopen the model's editing row, and
 * hear Del released outside editing.
 */
#include "desktop/ui/NameListGrid.h"

#include "desktop/ui/ViewParts.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <algorithm>

namespace desktop {

namespace {

constexpr int RowPaddingPx = 6;
constexpr int IndicatorWidthPx = 14;
constexpr int NameWidthChars = 50;

} // namespace

NameListGrid::NameListGrid(NameListModel *model, QWidget *parent) : QTableView(parent), m_model(model)
{
    model->setParent(this);
    setModel(model);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    // Any typed key starts editing the current row with that key.
    setEditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed | SelectedClicked);
    setWordWrap(false);
    // Tab does not walk between cells; closeEditor below also keeps Tab from moving the current
    // cell.
    setTabKeyNavigation(false);
    keepMarksVisible(this);

    QHeaderView *indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(fontMetrics().height() + RowPaddingPx);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    indicator->setFixedWidth(IndicatorWidthPx);
    indicator->setHighlightSections(false);
    QHeaderView *titles = horizontalHeader();
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(true);
    // The width scales with the font: 50 characters of 7 px average width give 350 px.
    setColumnWidth(0, NameWidthChars * fontMetrics().averageCharWidth());

    // every post reads the table again: the marks and the current row follow their ids
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &NameListGrid::rememberMarks);
    connect(model, &QAbstractItemModel::modelReset, this, &NameListGrid::restoreMarks);
}

QList<int> NameListGrid::markedTableRows() const
{
    QList<int> rows;
    const int tableRows = m_model->list().rowCount();
    // Rows at or past the table's row count exist only in the model and are left out; the
    // selection comes unordered, hence the sort.
    for (const QModelIndex &index : selectionModel()->selectedRows()) {
        if (index.row() < tableRows)
            rows.append(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

qint64 NameListGrid::currentId() const
{
    return m_model->idAt(currentIndex().row());
}

void NameListGrid::finishEditing()
{
    // Outside editing there is nothing to finish; otherwise commitData writes the text to the
    // model before the editor closes.
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void NameListGrid::dropEditor()
{
    if (state() != EditingState)
        return;
    if (QWidget *editor = indexWidget(currentIndex()))
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void NameListGrid::editEditingRow()
{
    const int row = m_model->editingRow();
    if (row < 0)
        return;
    const QModelIndex index = m_model->index(row, 0);
    setCurrentIndex(index);
    scrollTo(index);
    edit(index);
}

void NameListGrid::keyReleaseEvent(QKeyEvent *event)
{
    // Only a bare Del released outside editing is taken; with modifiers, or inside an editor, the
    // key goes to the table view.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && state() != EditingState) {
        Q_EMIT removeKeyReleased();
        return;
    }
    QTableView::keyReleaseEvent(event);
}

void NameListGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    // The model is told the current row, which is -1 when there is none.
    m_model->setIndicatedRow(current.row());
}

void NameListGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Tab leaves the one column without moving; Esc forgets what was typed
    const bool moves = hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    // Example: Tab arrives as EditNextItem and is passed on as NoHint, so the current cell stays
    // put.
    QTableView::closeEditor(editor, moves ? QAbstractItemDelegate::NoHint : hint);
    // Esc arrives as RevertModelCache, and the model then forgets the editing row as well.
    if (hint == QAbstractItemDelegate::RevertModelCache)
        m_model->cancelEditing();
}

void NameListGrid::rememberMarks()
{
    m_markedIds.clear();
    for (const QModelIndex &index : selectionModel()->selectedRows())
        m_markedIds.append(m_model->idAt(index.row()));
    m_currentId = currentId();
}

void NameListGrid::restoreMarks()
{
    // The current row is set without changing the marks, then the saved marks are added back; ids
    // no longer in the list are skipped.
    if (const int row = m_model->rowOfId(m_currentId); row >= 0)
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
    QItemSelection marks;
    for (const qint64 id : std::as_const(m_markedIds)) {
        if (const int row = m_model->rowOfId(id); row >= 0)
            marks.select(m_model->index(row, 0), m_model->index(row, 0));
    }
    selectionModel()->select(marks, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace desktop
