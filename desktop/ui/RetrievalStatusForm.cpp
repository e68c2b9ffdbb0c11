/*
 * Builds the retrieval status window: an account group of three selectable value labels, a
 * two-column log of run steps, and a Close button that only hides the window. The account values
 * fall back to a translated "N/A", and m_accountShown decides whether a language change may
 * rewrite them. Each log entry is a top-level tree item whose index is its entry number. Every
 * change to the log scrolls to the newest item. Showing and hiding the window set and release the
 * busy pointer.
 */
#include "desktop/ui/RetrievalStatusForm.h"

#include "i18n/Translator.h"
#include "platform/ui/FormLayout.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace desktop {

namespace {

enum Column { CommandColumn, StatusColumn };

// A value of the account group: unnamed, so that the caption walk leaves what a run put
// there alone.
QLabel *valueLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Mouse selection lets the user copy an account value.
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TRetrievalStatusForm::TRetrievalStatusForm(const QString &dataFolder, QWidget *mainWindow)
    : QDialog(mainWindow), m_translator(new i18n::TTranslator(dataFolder, this))
{
    setObjectName(QStringLiteral("RetrievalStatusForm"));
    setWindowTitle(QStringLiteral("Retrieval Status"));

    auto *account = new QGroupBox(QStringLiteral("Account information"), this);
    account->setObjectName(QStringLiteral("gbAccountInformation"));
    m_description = valueLabel(account);
    m_messages = valueLabel(account);
    m_size = valueLabel(account);
    auto *fields = new QFormLayout(account);
    fields->addRow(ui::namedLabel(account, "lblDescription", QStringLiteral("Description")), m_description);
    fields->addRow(ui::namedLabel(account, "lblMessages", QStringLiteral("Messages")), m_messages);
    fields->addRow(ui::namedLabel(account, "lblSize", QStringLiteral("Size")), m_size);

    m_log = new QTreeWidget(this);
    m_log->setObjectName(QStringLiteral("lvLog"));
    m_log->setColumnCount(2);
    m_log->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Status")});
    m_log->setRootIsDecorated(false);
    m_log->setUniformRowHeights(true);
    // The log is read-only: no editing, no selection and no keyboard focus.
    m_log->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setFocusPolicy(Qt::NoFocus);
    m_log->setColumnWidth(CommandColumn, CommandColumnPixels);
    m_log->header()->setStretchLastSection(true);
    m_log->header()->setSectionsMovable(false);

    QPushButton *close = ui::namedButton(this, "btnClose", QStringLiteral("&Close"));
    close->setDefault(true);
    // Close hides the window instead of rejecting it, so the window and its log remain to be shown
    // again.
    connect(close, &QPushButton::clicked, this, &QWidget::hide);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(account);
    layout->addWidget(m_log, 1);
    layout->addLayout(ui::buttonRow({close}));
    // The fixed size of 440 by 400 pixels keeps the user from resizing the window.
    setFixedSize(WidthPixels, HeightPixels);
    // The log is as wide as its command column and a status column of StatusColumnPixels.
    m_log->setMinimumWidth(CommandColumnPixels + StatusColumnPixels);

    // A language change reaches retranslate, which touches only the N/A texts.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this, &TRetrievalStatusForm::retranslate);
    m_translator->formLoaded();
    // The window starts with every account value at N/A and m_accountShown false.
    clearAccountInformation();
}

QString TRetrievalStatusForm::notAvailable() const
{
    return m_translator->Translate(QStringLiteral("RetrievalStatusForm.NotAvailable"), QStringLiteral("N/A"));
}

void TRetrievalStatusForm::retranslate()
{
    // Once a run has set any account value, a language change leaves the labels alone. Otherwise
    // they would be overwritten with N/A.
    if (!m_accountShown)
        clearAccountInformation();
}

void TRetrievalStatusForm::clearAccountInformation()
{
    const QString none = notAvailable();
    m_description->setText(none);
    m_messages->setText(none);
    m_size->setText(none);
    m_accountShown = false;
}

void TRetrievalStatusForm::setAccountDescription(const QString &description)
{
    m_description->setText(description);
    // Setting any account value marks the account as shown, which stops retranslate from restoring
    // N/A.
    m_accountShown = true;
}

void TRetrievalStatusForm::setAccountCounts(int messages, qint64 size)
{
    m_messages->setText(QString::number(messages));
    m_size->setText(QString::number(size));
    m_accountShown = true;
}

void TRetrievalStatusForm::clearLog()
{
    m_log->clear();
}

void TRetrievalStatusForm::addEntry(const QString &text)
{
    // The item's index among the top-level items is the number setEntryStatus receives, so the
    // first entry after clearLog is 0.
    m_log->addTopLevelItem(new QTreeWidgetItem(QStringList{text}));
    scrollToNewest();
}

void TRetrievalStatusForm::setEntryStatus(int entry, const QString &status, const QString &detail)
{
    QTreeWidgetItem *item = m_log->topLevelItem(entry);
    // topLevelItem returns null for a number outside the log, and such a call does nothing.
    if (!item)
        return;
    item->setText(StatusColumn, status);
    // The tooltip carries the reason for a failure. An empty detail leaves no tooltip to show.
    item->setToolTip(StatusColumn, detail);
    scrollToNewest();
}

void TRetrievalStatusForm::scrollToNewest()
{
    // On an empty log the index is -1, topLevelItem returns null, and nothing scrolls.
    if (QTreeWidgetItem *newest = m_log->topLevelItem(m_log->topLevelItemCount() - 1))
        m_log->scrollToItem(newest);
}

// QDialog centres the window on the main window whenever it is shown.
void TRetrievalStatusForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The busy pointer is set after the dialog has been shown and released before it hides, so it
    // lasts only while the window is visible.
    m_busy.set();
}

void TRetrievalStatusForm::hideEvent(QHideEvent *event)
{
    m_busy.release();
    QDialog::hideEvent(event);
}

} // namespace desktop
