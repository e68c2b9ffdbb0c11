/*
 * Shows a table::Table as a read-only grid through a TableModel, with a tick per row kept in the
 * table's Selected field and drawn as a picture by BoxCellDelegate. BoxGrid sorts by a clicked
 * column by setting an index named after the field with _asc or _desc on both the table and the
 * model, and SortTitles draws the marker the grid reports. The current row is remembered by its
 * id, so it survives reordering, and changes are re-emitted as currentRowChanged,
 * currentHeaderChanged, rowCountChanged and contentChanged. BoxFrame owns one grid, lays it out
 * above a read-only header pane that follows the current row and a row of action buttons, and
 * calls updateActions when the grid's content or current row change.
 */
#include "desktop/ui/BoxGrid.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/ViewParts.h"
#include "desktop/ui/BoxRows.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <array>

namespace desktop {

namespace {

// Selected holds a row's tick; header holds the text shown in the header pane for the current row.
const QString SelectedField = QStringLiteral("Selected");
const QString HeaderField = QStringLiteral("header");

// The verdicts whose rows carry a picture in the "Action" column.
constexpr qint64 ActionErrorMessageId = 3;
constexpr qint64 ActionHeaderCopyId = 4;

// Ticked rows: a grey background with white text.
const QColor TickedBackground(128, 128, 128);

// Space beside a column title's text for the sort marker and the cell margins.
constexpr int TitlePaddingPx = 28;
// Least width of any column, so a picture column stays wide enough for its picture.
constexpr int PictureColumnMinPx = 26;
// Added to the font height for the row height, which is also never less than CellPicturePx plus 4.
constexpr int RowPaddingPx = 6;
constexpr int ButtonRowMarginPx = 3;
constexpr int ButtonSpacingPx = 4;

// Paints a grid cell: the text the grid gives, the ticked rows' colours, the cell pictures.
class BoxCellDelegate : public QStyledItemDelegate {
public:
    // Loads each picture once; m_icons is indexed by the Picture value and sized up to
    // ActionHeaderCopy.
    explicit BoxCellDelegate(BoxGrid *grid) : QStyledItemDelegate(grid), m_grid(grid)
    {
        for (const Picture which : {Picture::Ticked, Picture::Unticked, Picture::Attachment, Picture::ActionErrorMessage,
                                    Picture::ActionHeaderCopy})
            m_icons[size_t(which)] = picture(which);
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The model's check state would otherwise draw a style check box; ticks are painted as
        // pictures below instead.
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        // Text comes from the grid, so picture-only cells paint no text under their picture.
        cell.text = m_grid->shownText(index);
        if (m_grid->columnKind(index.column()) == BoxGrid::CellKind::Number)
            cell.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        else if (m_grid->columnKind(index.column()) == BoxGrid::CellKind::Action)
            cell.displayAlignment = Qt::AlignCenter;
        // Selected rows keep the selection colours; only ticked rows that are not selected turn
        // grey with white text.
        if (m_grid->isTicked(index.row()) && !(cell.state & QStyle::State_Selected)) {
            cell.backgroundBrush = TickedBackground;
            cell.palette.setColor(QPalette::Text, Qt::white);
        }
        const QWidget *widget = cell.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        // Uses the view's own style when there is one, so cells match the rest of the grid.
        style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

        const std::optional<Picture> shown = m_grid->cellPicture(index);
        if (!shown)
            return;
        const bool tick = *shown == Picture::Ticked || *shown == Picture::Unticked;
        // Tick pictures use TickPicturePx, every other picture CellPicturePx; either is centred in
        // the cell.
        const int sizePx = tick ? BoxGrid::TickPicturePx : BoxGrid::CellPicturePx;
        QRect target(0, 0, sizePx, sizePx);
        target.moveCenter(option.rect.center());
        m_icons[size_t(*shown)].paint(painter, target);
    }

private:
    BoxGrid *m_grid;
    std::array<QIcon, size_t(Picture::ActionHeaderCopy) + 1> m_icons;
};

// The column titles, marking the sorted one as the grid says: Qt's own header draws an
// ascending order as an arrow down.
class SortTitles : public QHeaderView {
public:
    explicit SortTitles(BoxGrid *grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid) {}

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // Replaces Qt's marker with the grid's, which maps ascending to SortUp.
        option->sortIndicator = m_grid->sortMarker(logicalIndex);
    }

private:
    BoxGrid *m_grid;
};

} // namespace

// One model column per Column, in the given order; a current index already set on the table is
// applied, so its order is kept.
BoxGrid::BoxGrid(table::Table &box, const QList<Column> &columns, QWidget *parent)
    : QTableView(parent), m_box(box), m_model(new table::TableModel(&box, this)), m_columns(columns),
      m_selectedField(box.field(SelectedField)), m_headerField(box.field(HeaderField))
{
    for (const Column &column : columns)
        m_model->addFieldColumn(column.field);
    if (!box.currentIndex().isEmpty())
        m_model->setIndex(box.currentIndex());
    setModel(m_model);
    setItemDelegate(new BoxCellDelegate(this));

    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setWordWrap(false);
    setAlternatingRowColors(false);
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(std::max(fontMetrics().height() + RowPaddingPx, CellPicturePx + 4));
    // The current row stays marked when the grid loses the focus.
    keepMarksVisible(this);

    auto *titles = new SortTitles(this);
    setHorizontalHeader(titles);
    titles->setSectionsClickable(true);
    titles->setSortIndicatorShown(true);
    // Section -1 means no column starts marked.
    titles->setSortIndicator(-1, Qt::AscendingOrder);
    titles->setHighlightSections(false);
    titles->setStretchLastSection(true);
    const int charPx = fontMetrics().averageCharWidth();
    for (int column = 0; column < columns.size(); ++column) {
        const int titlePx = titles->fontMetrics().horizontalAdvance(m_model->headerData(column, Qt::Horizontal).toString());
        // Width is the larger of widthChars average characters and the title plus TitlePaddingPx,
        // never under PictureColumnMinPx. Example: 10 chars at 7 px gives 70, a 40 px title gives
        // 68, so the column is 70 px wide.
        const int widthPx = std::max(columns[column].widthChars * charPx, titlePx + TitlePaddingPx);
        setColumnWidth(column, std::max(widthPx, PictureColumnMinPx));
    }
    connect(titles, &QHeaderView::sectionClicked, this, &BoxGrid::titleClicked);

    // Every kind of model change goes through onContentChanged, which restores the current row and
    // reports the count.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &BoxGrid::onContentChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &BoxGrid::onContentChanged);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, &BoxGrid::onContentChanged);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &BoxGrid::onContentChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &BoxGrid::onContentChanged);
    // A box emptied and filled anew holds other rows under the same ids.
    connect(&box, &table::Table::aboutToReset, this, [this] { m_currentId = -1; });
    connect(&box, &table::Table::valueChanged, this, &BoxGrid::onBoxValueChanged);
    // Taken now so that rowCountChanged fires only on a later change.
    m_lastRowCount = shownRowCount();
    keepCurrentRow();
}

int BoxGrid::shownRowCount() const
{
    return m_model->rowCount();
}

bool BoxGrid::isTicked(int modelRow) const
{
    const int row = m_model->tableRow(modelRow);
    // A model row that maps to no table row reads as not ticked.
    return row >= 0 && m_box.value(row, m_selectedField).toBool();
}

int BoxGrid::tickedCount() const
{
    int ticked = 0;
    for (int row = 0; row < shownRowCount(); ++row)
        ticked += isTicked(row) ? 1 : 0;
    return ticked;
}

// Ids of all ticked shown rows; when none is ticked, the current row's id alone; empty when there
// is neither.
QList<qint64> BoxGrid::actedIds() const
{
    QList<qint64> ids;
    for (int row = 0; row < shownRowCount(); ++row) {
        if (isTicked(row))
            ids.append(m_box.id(m_model->tableRow(row)));
    }
    if (ids.isEmpty() && currentRowId() >= 0)
        ids.append(currentRowId());
    return ids;
}

int BoxGrid::currentTableRow() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? m_model->tableRow(current.row()) : -1;
}

qint64 BoxGrid::currentRowId() const
{
    const int row = currentTableRow();
    return row >= 0 ? m_box.id(row) : -1;
}

void BoxGrid::setTick(int tableRow, bool ticked)
{
    // Writes only a real change, so setting an equal value emits no table change.
    if (tableRow >= 0 && m_box.value(tableRow, m_selectedField).toBool() != ticked)
        m_box.setValue(tableRow, m_selectedField, ticked);
}

void BoxGrid::setTicks(bool ticked)
{
    // Positions first: under an order by the tick, ticking moves the rows.
    QList<int> rows;
    for (int row = 0; row < shownRowCount(); ++row)
        rows.append(m_model->tableRow(row));
    for (const int row : rows)
        setTick(row, ticked);
}

void BoxGrid::untickAll()
{
    // Goes over every table row, including rows hidden by the filter, unlike setTicks.
    for (int row = 0; row < m_box.rowCount(); ++row)
        setTick(row, false);
}

void BoxGrid::flipTick(int modelRow)
{
    const int row = m_model->tableRow(modelRow);
    setTick(row, !m_box.value(row, m_selectedField).toBool());
}

void BoxGrid::tickUpwards(int modelRow)
{
    QList<bool> ticked;
    for (int row = 0; row <= modelRow; ++row)
        ticked.append(isTicked(row));
    QList<int> rows;
    // rowsToTickUpwards gets the tick states of shown rows 0 to modelRow; the rows it returns are
    // turned into table rows before any tick, since ticking can reorder the view.
    for (const int row : rowsToTickUpwards(ticked, modelRow))
        rows.append(m_model->tableRow(row));
    for (const int row : rows)
        setTick(row, true);
}

void BoxGrid::setRowFilter(table::TableModel::RowFilter filter)
{
    m_model->setFilter(std::move(filter));
}

void BoxGrid::titleClicked(int column)
{
    const int field = m_model->columnField(column);
    // A column with no table field does not sort.
    if (field < 0)
        return;
    const QString name = m_box.fields()[field].name;
    // Clicking the sorted column again flips the order; another column starts ascending. Example:
    // two clicks on a field Size set Size_asc, then Size_desc.
    m_ascending = name == m_sortField ? !m_ascending : true;
    m_sortField = name;
    const QString index = name + (m_ascending ? QStringLiteral("_asc") : QStringLiteral("_desc"));
    m_box.setCurrentIndex(index);
    m_model->setIndex(index);
    showSortMarker();
}

void BoxGrid::showSortMarker()
{
    for (int column = 0; column < m_columns.size(); ++column) {
        // Columns match the sort field without regard to case; no match clears the marker.
        if (m_columns[column].field.compare(m_sortField, Qt::CaseInsensitive) == 0) {
            horizontalHeader()->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
    }
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

QStyleOptionHeader::SortIndicator BoxGrid::sortMarker(int column) const
{
    const QHeaderView *titles = horizontalHeader();
    if (!titles->isSortIndicatorShown() || titles->sortIndicatorSection() != column)
        return QStyleOptionHeader::None;
    return titles->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortUp
                                                              : QStyleOptionHeader::SortDown;
}

void BoxGrid::setPopupMenu(QMenu *menu)
{
    showOnRightClick(this, menu);
}

BoxGrid::CellKind BoxGrid::columnKind(int column) const
{
    // Column numbers outside the list count as text.
    return column >= 0 && column < m_columns.size() ? m_columns[column].kind : CellKind::Text;
}

QString BoxGrid::shownText(const QModelIndex &index) const
{
    const QVariant value = m_model->data(index, table::TableModel::ValueRole);
    switch (columnKind(index.column())) {
    case CellKind::Tick:
    case CellKind::Attachment:
        // Tick and attachment cells show only pictures.
        return {};
    case CellKind::Action:
        // An action cell shows its text only when it has no picture.
        return cellPicture(index) ? QString() : m_model->data(index).toString();
    case CellKind::DateTime:
        // Date-times are shown in local time in the locale's short format; a missing value shows
        // as empty.
        return value.isValid() ? QLocale().toString(value.toDateTime().toLocalTime(), QLocale::ShortFormat) : QString();
    case CellKind::Text:
    case CellKind::Number:
        return m_model->data(index).toString();
    }
    return {};
}

std::optional<Picture> BoxGrid::cellPicture(const QModelIndex &index) const
{
    const QVariant value = m_model->data(index, table::TableModel::ValueRole);
    switch (columnKind(index.column())) {
    case CellKind::Tick:
        // A tick column always shows a picture, ticked or unticked; an attachment only when the
        // value is true.
        return value.toBool() ? Picture::Ticked : Picture::Unticked;
    case CellKind::Attachment:
        return value.toBool() ? std::optional(Picture::Attachment) : std::nullopt;
    case CellKind::Action:
        // Only the two action ids named above carry a picture; any other value has none.
        if (value.isValid() && value.toLongLong() == ActionErrorMessageId)
            return Picture::ActionErrorMessage;
        if (value.isValid() && value.toLongLong() == ActionHeaderCopyId)
            return Picture::ActionHeaderCopy;
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void BoxGrid::makeCurrent(int modelRow)
{
    const QModelIndex row = m_model->index(modelRow, 0);
    // Making a row current also selects the whole row alone.
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// After rows came, went or were ordered anew: the row that was current stays current, and
// a box with rows always has one.
void BoxGrid::keepCurrentRow()
{
    // An existing current row is left alone.
    if (currentIndex().isValid())
        return;
    const int kept = m_model->modelRow(m_box.rowOfId(m_currentId));
    if (kept >= 0 || shownRowCount() > 0) {
        // The remembered row if it is shown, else the first shown row.
        makeCurrent(std::max(kept, 0));
        return;
    }
    // No rows shown: the remembered id is cleared and listeners get an empty header.
    m_currentId = -1;
    Q_EMIT currentRowChanged();
    Q_EMIT currentHeaderChanged(QString());
}

void BoxGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (current.isValid()) {
        // The id is recorded so keepCurrentRow can find the row again after a reset or reorder.
        m_currentId = currentRowId();
        // The view moves the current row off a removed one without selecting the next.
        if (!selectionModel()->isRowSelected(current.row()))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // Moving to another cell of the same row emits nothing.
    if (current.isValid() && previous.isValid() && current.row() == previous.row())
        return;
    Q_EMIT currentRowChanged();
    const int row = currentTableRow();
    Q_EMIT currentHeaderChanged(row >= 0 ? m_box.text(row, HeaderField) : QString());
}

void BoxGrid::onContentChanged()
{
    keepCurrentRow();
    const int rows = shownRowCount();
    // rowCountChanged only when the count differs from the last one; contentChanged every time.
    if (rows != m_lastRowCount) {
        m_lastRowCount = rows;
        Q_EMIT rowCountChanged(rows);
    }
    Q_EMIT contentChanged();
}

void BoxGrid::onBoxValueChanged(int row, int field)
{
    // Refreshes the header pane when the current row's header text changes in the table.
    if (field == m_headerField && row == currentTableRow())
        Q_EMIT currentHeaderChanged(m_box.text(row, HeaderField));
}

void BoxGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const Qt::KeyboardModifiers keys = event->modifiers();
    // Ctrl or Shift with the left button on a cell is handled here; any other press goes to the
    // view.
    m_pressHandled = event->button() == Qt::LeftButton && index.isValid() &&
                     (keys & (Qt::ControlModifier | Qt::ShiftModifier));
    if (!m_pressHandled)
        return QTableView::mousePressEvent(event);
    makeCurrent(index.row());
    // Ctrl flips the clicked row's tick; Shift without Ctrl ticks upwards from it.
    if (keys & Qt::ControlModifier)
        flipTick(index.row());
    else
        tickUpwards(index.row());
    event->accept();
}

void BoxGrid::mouseReleaseEvent(QMouseEvent *event)
{
    // A release whose press was handled here is swallowed too, so the view never sees a release
    // without its press.
    if (!m_pressHandled)
        return QTableView::mouseReleaseEvent(event);
    m_pressHandled = false;
    event->accept();
}

void BoxGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // A left double-click on a cell flips its tick; anything else goes to the view.
    if (event->button() != Qt::LeftButton || !index.isValid())
        return QTableView::mouseDoubleClickEvent(event);
    flipTick(index.row());
    event->accept();
}

BoxFrame::BoxFrame(const QString &name, TDM &dm, table::Table &box, const QList<BoxGrid::Column> &columns,
                   const QString &gridName, std::function<bool()> isIdle, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_translator(nullptr), m_grid(nullptr), m_isIdle(std::move(isIdle))
{
    setObjectName(name);
    // The translator reads from the data module's data folder and is owned by the frame.
    m_translator = new i18n::TTranslator(dm.dataDir(), this);
    m_grid = new BoxGrid(box, columns, this);
    m_grid->setObjectName(gridName);
    // Content and current-row changes both refresh the frame's actions; row count changes are
    // passed on.
    connect(m_grid, &BoxGrid::contentChanged, this, [this] { updateActions(); });
    connect(m_grid, &BoxGrid::currentRowChanged, this, [this] { updateActions(); });
    connect(m_grid, &BoxGrid::rowCountChanged, this, &BoxFrame::rowCountChanged);
}

QSplitter *BoxFrame::layOut(QWidget *above, const QList<QAction *> &buttons, QSize buttonSize)
{
    // The header pane is read-only, unwrapped and always has a vertical scroll bar; it shows
    // whatever currentHeaderChanged sends.
    auto *header = new QPlainTextEdit(this);
    header->setObjectName(QStringLiteral("memHeader"));
    header->setReadOnly(true);
    header->setLineWrapMode(QPlainTextEdit::NoWrap);
    header->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(m_grid, &BoxGrid::currentHeaderChanged, header, &QPlainTextEdit::setPlainText);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(0, ButtonRowMarginPx, 0, ButtonRowMarginPx);
    buttonRow->setSpacing(ButtonSpacingPx);
    // Each button shows its action and is at least buttonSize; the stretch keeps the buttons to
    // the left.
    for (QAction *action : buttons)
        buttonRow->addWidget(new ActionButton(action, buttonSize, this));
    buttonRow->addStretch();

    auto *upper = new QWidget(this);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    // The optional widget above goes over the grid, which takes all spare height above the
    // buttons.
    if (above)
        upperLayout->addWidget(above);
    upperLayout->addWidget(m_grid, 1);
    upperLayout->addLayout(buttonRow);

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(upper);
    splitter->addWidget(header);
    // The grid part cannot be collapsed by the splitter; the header pane can.
    splitter->setCollapsible(0, false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);
    return splitter;
}

void BoxFrame::setPopupMenu(const QList<QAction *> &actions)
{
    // The menu is built from the actions and shown on a right-click in the grid.
    m_grid->setPopupMenu(popupMenu(this, actions));
}

QAction *BoxFrame::newAction(const char *name, const QString &caption)
{
    // The action is owned by the frame and found by its object name.
    auto *action = new QAction(caption, this);
    action->setObjectName(QLatin1String(name));
    return action;
}

int BoxFrame::selectedCount() const
{
    return m_grid->tickedCount();
}

void BoxFrame::resetSelection()
{
    // Unticks every table row, hidden ones included, then refreshes the actions.
    m_grid->untickAll();
    updateActions();
}

int BoxFrame::rowCount() const
{
    return m_grid->shownRowCount();
}

qint64 BoxFrame::currentRowId() const
{
    return m_grid->currentRowId();
}

void BoxFrame::setViewActionsEnabled(bool on)
{
    m_viewActionsOn = on;
    updateActions();
}

bool BoxFrame::idle() const
{
    // Idle only while the view actions are enabled and the isIdle callback is absent or returns
    // true.
    return m_viewActionsOn && (!m_isIdle || m_isIdle());
}

} // namespace desktop
