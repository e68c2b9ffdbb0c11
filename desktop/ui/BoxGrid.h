#pragma once

#include "desktop/ui/Pictures.h"
#include "platform/table/TableModel.h"

#include <QList>
#include <QString>
#include <QStyleOptionHeader>
#include <QTableView>

#include <functional>
#include <optional>

class QAction;
class QHBoxLayout;
class QMenu;
class QPlainTextEdit;
class QSplitter;

namespace i18n {
class TTranslator;
}

namespace desktop {

class TDM;

// The grid of the InBox and DelBox views over one box table: column titles that sort the
// box (each click on the same title flips the order, the title shows the marker), rows ticked
// by the user (double click, Ctrl+click, Shift+click) painted grey, cell pictures for the
// tick, the attachment and the verdict's action, whole-row selection.
//
// A box always has a current row while it shows rows: the first one when none was current,
// the same row (by id) after the order or the filter changed.
class BoxGrid : public QTableView {
    Q_OBJECT
public:
    // What a column's cells show.
    enum class CellKind {
        Tick,       // the check-box picture of `Selected`
        Attachment, // the attachment picture for a message with attachments
        Action,     // a picture for the two actions that send mail, the action's id otherwise
        Text,
        Number,     // right-aligned
        DateTime,   // local date and time in the user's short format
    };
    struct Column {
        QString field;
        CellKind kind = CellKind::Text;
        int widthChars = 10;
    };

    // A fixed size of the check-box picture, a 16-pixel one for the others.
    static constexpr int TickPicturePx = 10;
    static constexpr int CellPicturePx = 16;

    // The box table outlives the grid.
    BoxGrid(table::Table &box, const QList<Column> &columns, QWidget *parent = nullptr);

    table::Table &box() const { return m_box; }
    table::TableModel *boxModel() const { return m_model; }

    int shownRowCount() const;
    // SelectedCount: the ticked rows among those shown.
    int tickedCount() const;
    // The rows an action works on, by id: the ticked rows shown, in the order shown, or else
    // the current row; none when nothing is shown.
    QList<qint64> actedIds() const;
    // The current row's position in the box table and its id; -1 for none.
    int currentTableRow() const;
    qint64 currentRowId() const;

    // Ticks or unticks every row shown; the current row stays.
    void setTicks(bool ticked);
    // Unticks every row of the box, shown or not.
    void untickAll();
    // Shows only the rows the filter accepts (none: every row).
    void setRowFilter(table::TableModel::RowFilter filter);
    // A click on a column title.
    void titleClicked(int column);
    // The marker a column's title shows: an arrow up while the box is sorted ascending by
    // that column, down while descending, none for the other columns.
    QStyleOptionHeader::SortIndicator sortMarker(int column) const;
    // The menu a right click on the grid shows.
    void setPopupMenu(QMenu *menu);

    // What a cell shows: its text (empty in a picture's place) and its picture.
    QString shownText(const QModelIndex &index) const;
    std::optional<Picture> cellPicture(const QModelIndex &index) const;
    bool isTicked(int modelRow) const;
    CellKind columnKind(int column) const;

Q_SIGNALS:
    // The rows shown, or a value of one of them, changed.
    void contentChanged();
    void currentRowChanged();
    // The header text of the current row: it changed, or another row became current
    // (empty for none).
    void currentHeaderChanged(const QString &header);
    void rowCountChanged(int rows);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    void flipTick(int modelRow);
    void tickUpwards(int modelRow);
    void setTick(int tableRow, bool ticked);
    void makeCurrent(int modelRow);
    void keepCurrentRow();
    void onContentChanged();
    void onBoxValueChanged(int row, int field);
    void showSortMarker();

    table::Table &m_box;
    table::TableModel *m_model;
    QList<Column> m_columns;
    int m_selectedField;
    int m_headerField;
    QString m_sortField; // of the last title clicked; empty before the first click
    bool m_ascending = true;
    qint64 m_currentId = -1; // kept across a change of order or filter
    int m_lastRowCount = 0;
    bool m_pressHandled = false; // a Ctrl or Shift press done here: its release is ours too
};

// What the InBox and DelBox views share: their translator, the grid over their box with its
// popup menu and button row, the current row's header below a splitter, what the main window
// reads of them, and the part of EnableActions that is theirs.
class BoxFrame : public QWidget {
    Q_OBJECT
public:
    // SelectedCount: the ticked rows shown.
    int selectedCount() const;
    // Unticks every row (a run emptied or refilled the box).
    void resetSelection();
    // The rows shown (the count the mode caption carries).
    int rowCount() const;
    // The id of the current row; -1 for none.
    qint64 currentRowId() const;
    // The data module's EnableActions for this view's own actions; the enabling rules then
    // run again, so what the box forbids stays off.
    void setViewActionsEnabled(bool on);
    // The enabling rules; they run whenever the current row or the box's rows change.
    virtual void updateActions() = 0;

Q_SIGNALS:
    void rowCountChanged(int rows);

protected:
    // A view named `name` (the translator's owner) with the grid `gridName` over the box;
    // isIdle tells whether a receive run is going.
    BoxFrame(const QString &name, TDM &dm, table::Table &box, const QList<BoxGrid::Column> &columns,
             const QString &gridName, std::function<bool()> isIdle, QWidget *parent);

    // Lays the view out: `above` (if any) over the grid, the buttons under it, then a splitter
    // and the header box, read-only. Returns the splitter.
    QSplitter *layOut(QWidget *above, const QList<QAction *> &buttons, QSize buttonSize);
    // A popup menu of the grid; nullptr in the list is a separator.
    void setPopupMenu(const QList<QAction *> &actions);
    // An action of this view, named for the translator.
    QAction *newAction(const char *name, const QString &caption);
    // Whether the actions that work on rows may run: no receive run is going and
    // EnableActions left them on.
    bool idle() const;

    TDM &m_dm;
    i18n::TTranslator *m_translator;
    BoxGrid *m_grid;

private:
    std::function<bool()> m_isIdle;
    bool m_viewActionsOn = true;
};

} // namespace desktop
