#include "desktop/ui/DelboxFrame.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/BoxGrid.h"
#include "desktop/ui/BoxRows.h"
#include "i18n/Translator.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QVBoxLayout>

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
    : QWidget(parent), m_dm(dm), m_actions(std::move(actions)), m_translator(new i18n::TTranslator(dm.dataDir(), this))
{
    setObjectName(QStringLiteral("svxDelBox"));

    m_moveToInBox = new QAction(QStringLiteral("Move to InBox"), this);
    m_moveToInBox->setObjectName(QStringLiteral("MoveToInBox"));

    m_grid = new BoxGrid(dm.cdsDelBox, DelboxColumns, this);
    m_grid->setObjectName(QStringLiteral("grdDelBox"));
    m_grid->setPopupMenu(actionMenu(this, {m_actions.retrieveBody, nullptr, m_moveToInBox}));
    QPlainTextEdit *header = headerBox(m_grid, this);

    auto *upper = new QWidget(this);
    auto *upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);
    upperLayout->addWidget(m_grid, 1);
    upperLayout->addSpacing(4);
    upperLayout->addLayout(actionButtons(this, {m_actions.retrieveBody, m_moveToInBox, m_actions.complain}, ButtonSize));
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(upper);
    splitter->addWidget(header);
    splitter->setCollapsible(0, false);
    splitter->setSizes({1, 0}); // the header box closed until the user drags it open
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(m_moveToInBox, &QAction::triggered, this, &TDelboxFrame::moveToInBox);
    connect(m_grid, &BoxGrid::contentChanged, this, &TDelboxFrame::updateActions);
    connect(m_grid, &BoxGrid::currentRowChanged, this, &TDelboxFrame::updateActions);
    connect(m_grid, &BoxGrid::rowCountChanged, this, &TDelboxFrame::rowCountChanged);

    updateActions();
    m_translator->formLoaded();
}

int TDelboxFrame::selectedCount() const
{
    return m_grid->tickedCount();
}

void TDelboxFrame::resetSelection()
{
    m_grid->untickAll();
    updateActions();
}

int TDelboxFrame::rowCount() const
{
    return m_grid->shownRowCount();
}

qint64 TDelboxFrame::currentRowId() const
{
    return m_grid->currentRowId();
}

void TDelboxFrame::setViewActionsEnabled(bool on)
{
    m_viewActionsOn = on;
    updateActions();
}

bool TDelboxFrame::idle() const
{
    return m_viewActionsOn && (!m_actions.isIdle || m_actions.isIdle());
}

void TDelboxFrame::updateActions()
{
    const bool rows = m_grid->shownRowCount() > 0;
    const bool ticked = m_grid->tickedCount() > 0;
    m_actions.retrieveBody->setEnabled(rows && !ticked && idle());
    m_moveToInBox->setEnabled(rows && idle());
    // The complaint dialog is not built yet: the action is shown and stays off.
    m_actions.complain->setEnabled(false);
}

void TDelboxFrame::moveToInBox()
{
    moveRows(m_dm.cdsDelBox, m_grid->actedIds(), m_dm.cdsInBox);
}

} // namespace desktop
