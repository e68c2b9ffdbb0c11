#pragma once

#include "desktop/ui/Pictures.h"
#include "platform/table/TableModel.h"

#include <QList>
#include <QString>
#include <QTableView>

#include <optional>

class QAction;
class QHBoxLayout;
class QMenu;
class QPlainTextEdit;

namespace desktop {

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
    // The menu a right click on the grid shows.
    void setPopupMenu(QMenu *menu);

    // What a cell shows: its text (empty in a picture's place) and its picture.
    QString shownText(const QModelIndex &index) const;
    std::optional<Picture> cellPicture(const QModelIndex &index) const;
    bool isTicked(int modelRow) const;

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
    CellKind kindOf(int column) const;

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

// The read-only box under a grid that shows the `header` of its current row.
QPlainTextEdit *headerBox(BoxGrid *grid, QWidget *parent);

// A row of buttons, each bound to its action (caption, enabled state and click), each at
// least minimumSize.
QHBoxLayout *actionButtons(QWidget *parent, const QList<QAction *> &actions, QSize minimumSize);

// A popup menu of actions; nullptr in the list is a separator.
QMenu *actionMenu(QWidget *parent, const QList<QAction *> &actions);

} // namespace desktop
