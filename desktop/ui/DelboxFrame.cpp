/*
 * Builds the DelBox view on BoxFrame: a grid over the data module's cdsDelBox with the columns
 * below, a Move to InBox action of its own beside the data module's retrieve-body and complaint
 * actions, and a lower pane behind a splitter. updateActions enables the actions by the rows
 * shown, the rows ticked and whether a receive run is going. moveToInBox moves the acted rows into
 * cdsInBox and records that move with the data module.
 */
#include "desktop/ui/DelboxFrame.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/BoxRows.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QSplitter>

namespace desktop {

namespace {

using Kind = BoxGrid::CellKind;

const QList<BoxGrid::Column> DelboxColumns{
    {QStringLiteral("Selected"), Kind::Tick, 3},   {QStringLiteral("attachment"), Kind::Attachment, 3},
    {QStringLiteral("idaction"), Kind::Action, 8}, {QStringLiteral("from"), Kind::Text, 20},
    {QStringLiteral("to"), Kind::Text, 20},        {QStringLiteral("subject"), Kind::Text, 20},
    {QStringLiteral("size"), Kind::Number, 10},    {QStringLiteral("date"), Kind::DateTime, 16},
    {QStringLiteral("organization"), Kind::Text, 20}, {QStringLiteral("Prichina"), Kind::Text, 50},
};

const QSize ButtonSize(90, 25);

} // namespace

TDelboxFrame::TDelboxFrame(TDM &dm, DelboxActions actions, QWidget *parent)
    : BoxFrame(QStringLiteral("svxDelBox"), dm, dm.cdsDelBox, DelboxColumns, QStringLiteral("grdDelBox"),
               actions.isIdle, parent),
      m_actions(std::move(actions))
{
    // Made before the popup menu and the button layout, since both take it.
    m_moveToInBox = newAction("MoveToInBox", QStringLiteral("Move to InBox"));
    setPopupMenu({m_actions.retrieveBody, nullptr, m_moveToInBox});
    QSplitter *splitter = layOut(nullptr, {m_actions.retrieveBody, m_moveToInBox, m_actions.complain}, ButtonSize);
    // All the height goes to the grid and none to the lower pane.
    splitter->setSizes({1, 0}); // the header box closed until the user drags it open

    connect(m_moveToInBox, &QAction::triggered, this, &TDelboxFrame::moveToInBox);

    // Run once here so the first enabling matches the box's content before any change.
    updateActions();
    m_translator->formLoaded();
}

void TDelboxFrame::updateActions()
{
    const bool rows = m_grid->shownRowCount() > 0;
    const bool ticked = m_grid->tickedCount() > 0;
    // Retrieving a body is refused while any row is ticked; moving is allowed with ticks. Both
    // need rows shown and no receive run.
    m_actions.retrieveBody->setEnabled(rows && !ticked && idle());
    m_moveToInBox->setEnabled(rows && idle());
    // The complaint dialog is not built yet: the action is shown and stays off.
    m_actions.complain->setEnabled(false);
}

void TDelboxFrame::moveToInBox()
{
    // The ids the grid acts on leave cdsDelBox for cdsInBox, and the data module records the move
    // under Box::InBox.
    m_dm.rememberMoves(Box::InBox, moveRows(m_dm.cdsDelBox, m_grid->actedIds(), m_dm.cdsInBox));
}

} // namespace desktop
