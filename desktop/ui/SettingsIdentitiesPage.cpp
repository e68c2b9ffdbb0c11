/*
 * Shows the identities table as a read-only grid with one selectable row, the two flag columns
 * drawn as pictures, and a column of buttons for the identity actions. The grid's current row and
 * m_dm's current identity are kept in step in both directions. A row the user chooses sets the
 * identity. A change of current identity, a model reset or inserted rows select that identity's
 * row again. selectCurrentIdentity returns when the row is already current, which ends the round
 * trip between the two.
 */
#include "desktop/ui/SettingsIdentitiesPage.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/ViewParts.h"
#include "desktop/ui/DataModuleActions.h"
#include "desktop/ui/Pictures.h"
#include "platform/table/TableModel.h"
#include "platform/ui/FormLayout.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace desktop {

namespace {

const QSize ButtonSize(120, 25);
// The delegate goes on the first FlagColumns columns, so the two flag fields must stay the first
// columns added to the model.
constexpr int FlagColumns = 2; // "Default" and "AutoLogin", before "User name"
constexpr int PictureSize = 16;

// The two flag columns: the status picture, centred, where the flag is true; blank otherwise.
class FlagPictures : public QStyledItemDelegate {
public:
    // The picture is loaded once; the one delegate draws it for both flag columns.
    explicit FlagPictures(QObject *parent) : QStyledItemDelegate(parent), m_picture(picture(Picture::Ticked)) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        // initStyleOption fills the cell's text and check state from the model. Clearing both
        // leaves only the background, focus and selection, so the raw value never shows beside the
        // picture.
        initStyleOption(&cell, index);
        cell.text.clear();
        cell.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        // Without a widget there is no style, so no background is drawn, only the picture.
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
        // A false, empty or invalid value converts to false and leaves the cell blank.
        if (!index.data(table::TableModel::ValueRole).toBool())
            return;
        QRect target(0, 0, PictureSize, PictureSize);
        // For a cell at 0,0 sized 60 by 24, the centre is (29, 11), so the picture fills x 22 to
        // 37 and y 4 to 19.
        target.moveCenter(option.rect.center());
        m_picture.paint(painter, target);
    }

private:
    QIcon m_picture;
};

} // namespace

SettingsIdentitiesPage::SettingsIdentitiesPage(TDM &dm, DataModuleActions &actions, QWidget *parent)
    : QWidget(parent), m_dm(dm), m_model(new table::TableModel(&dm.cdsIdentities, this)), m_grid(new QTableView(this))
{
    setObjectName(QStringLiteral("tsIdentities"));
    m_model->addFieldColumn(QStringLiteral("default"));
    m_model->addFieldColumn(QStringLiteral("AutoLogin"), QStringLiteral("AutoLogin"));
    m_model->addFieldColumn(QStringLiteral("username"));
    m_model->setIndex(QStringLiteral("id"));
    m_grid->setObjectName(QStringLiteral("grdIdentities"));
    m_grid->setModel(m_model);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Parented to the grid, so it lives as long as the grid that uses it.
    auto *flags = new FlagPictures(m_grid);
    for (int column = 0; column < FlagColumns; ++column) {
        m_grid->setItemDelegateForColumn(column, flags);
        // as wide as their titles in every language
        m_grid->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }

    auto *buttons = new QVBoxLayout;
    for (QAction *action : {actions.DefaultIdentity, actions.AutoLogin, actions.ChangePassword, actions.DeleteIdentity,
                            actions.ChangeIdentities})
        buttons->addWidget(new ActionButton(action, ButtonSize, this));
    // The stretch keeps the action buttons packed at the top of their column.
    buttons->addStretch();
    m_close = ui::namedButton(this, "btnClose1", QStringLiteral("Close"));

    auto *row = new QHBoxLayout;
    row->addWidget(m_grid, 1);
    row->addLayout(buttons);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row, 1);
    layout->addLayout(ui::buttonRow({m_close}));

    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                // Maps the view's row back to the table's row; an invalid index, or a row with no
                // table row, gives a negative value and changes nothing.
                const int tableRow = m_model->tableRow(current.row());
                if (tableRow >= 0)
                    m_dm.setCurrentIdentity(m_dm.cdsIdentities.id(tableRow));
            });
    // Resets and inserted rows can leave the grid without the current identity's row, so each one
    // selects that row again.
    connect(&dm, &TDM::currentIdentityChanged, this, &SettingsIdentitiesPage::selectCurrentIdentity);
    connect(m_model, &QAbstractItemModel::modelReset, this, &SettingsIdentitiesPage::selectCurrentIdentity);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &SettingsIdentitiesPage::selectCurrentIdentity);
    // Selects the current identity's row before the page is first shown.
    selectCurrentIdentity();
}

void SettingsIdentitiesPage::selectCurrentIdentity()
{
    // A current identity missing from the table gives a negative model row, and the selection
    // stays as it is.
    const int modelRow = m_model->modelRow(m_dm.cdsIdentities.rowOfId(m_dm.currentIdentity()));
    if (modelRow < 0 || m_grid->currentIndex().row() == modelRow)
        return;
    // choosing the row sets the identity it already is: nothing more happens
    m_grid->selectRow(modelRow);
}

} // namespace desktop
