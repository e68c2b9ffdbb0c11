/*
 * Page for editing MultiPOP entries. A QTreeWidget holds one row per entry: six text columns, two
 * of them hidden, plus the entry's EntryConnection stored as user data of the server column.
 * Selecting a row copies it into the fields below through showRow. Add appends a row built from
 * the fields, Apply overwrites the current row with them, Remove deletes it, and rows() reads
 * everything back. A fingerprint change in the security fields goes straight into the current
 * row's stored settings. The connection names should be set before rows are shown, since showRow
 * can only select names already in the combo box.
 */
#include "proxy/ui/MultiPopPage.h"

#include "i18n/Translator.h"
#include "proxy/ui/FormLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace proxy {

namespace {

// The order must match the header labels in the constructor and the Columns[0..5] keys in
// translateColumns; ColumnCount is the number of columns.
enum Column { ServerColumn, LoginColumn, PasswordColumn, EnabledColumn, ConnectionColumn, PortColumn, ColumnCount };

// Enabled is kept as column text, and rows() and showRow treat any text other than TrueText as
// false. It is never translated, so the comparison keeps working.
const QString TrueText = QStringLiteral("True");
const QString FalseText = QStringLiteral("False");

// Puts the label at column and the field at column + 1; the buddy lets the label's mnemonic focus
// the field.
void addLabelled(QGridLayout *grid, int row, int column, QLabel *label, QWidget *field)
{
    label->setBuddy(field);
    grid->addWidget(label, row, column);
    grid->addWidget(field, row, column + 1);
}

} // namespace

TMultiPopPage::TMultiPopPage(QWidget *parent, const i18n::TTranslator &translator, const QString &dataFolder)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tsMultiPOP"));
    auto *group = new QGroupBox(QStringLiteral("MultiPOP mail collection"), this);
    group->setObjectName(QStringLiteral("gbMultiPOP"));

    m_list = new QTreeWidget(group);
    m_list->setObjectName(QStringLiteral("MultiPOPAccounts"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({QStringLiteral("Server"), QStringLiteral("Login"), QStringLiteral("Password"),
                             QStringLiteral("Enabled"), QStringLiteral("Connection"), QStringLiteral("Port")});
    m_list->setRootIsDecorated(false);
    m_list->setAllColumnsShowFocus(true);
    // Hidden columns still hold the password and port that rows() and showRow read.
    m_list->setColumnHidden(PasswordColumn, true);
    m_list->setColumnHidden(PortColumn, true);
    m_list->header()->setSectionResizeMode(QHeaderView::Stretch);
    // The signal also fires with null when the list is cleared or the last row is removed; showRow
    // ignores null, so the fields keep their last values.
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { showRow(item); });

    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(m_list, 1);
    groupLayout->addWidget(buildFields(translator, dataFolder));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    // With no rows yet, Remove and Apply start disabled.
    updateButtons();
}

QWidget *TMultiPopPage::buildFields(const i18n::TTranslator &translator, const QString &dataFolder)
{
    auto *fields = new QWidget(this);
    m_server = namedEdit(fields, "edtServer");
    m_port = portBox(fields, "sePort");
    // The port field shows DefaultPort until a row is shown.
    m_port->setValue(DefaultPort);
    m_login = namedEdit(fields, "edtLogin");
    m_password = maskedEdit(fields, "edtPassword");
    m_connection = new QComboBox(fields);
    m_connection->setObjectName(QStringLiteral("cbConnection"));
    m_enabled = new QCheckBox(QStringLiteral("Enable this entry"), fields);
    m_enabled->setObjectName(QStringLiteral("chkEnabled"));
    // New entries are enabled unless the box is unchecked.
    m_enabled->setChecked(true);
    // The callback reads the fields each time it is called, so the security fields see the current
    // server (trimmed), port and login, even edits not yet applied.
    m_securityFields = new TEntrySecurityFields(fields, translator, dataFolder, [this] {
        return EntryTarget{m_server->text().trimmed(), m_port->value(), m_login->text()};
    });
    connect(m_securityFields, &TEntrySecurityFields::fingerprintChanged, this, &TMultiPopPage::takeFingerprint);
    m_add = namedButton(fields, "btnAdd", QStringLiteral("Add"));
    m_remove = namedButton(fields, "btnRemove", QStringLiteral("Remove"));
    m_apply = namedButton(fields, "btnApply", QStringLiteral("Apply"));
    connect(m_add, &QPushButton::clicked, this, &TMultiPopPage::btnAddClick);
    connect(m_remove, &QPushButton::clicked, this, &TMultiPopPage::btnRemoveClick);
    connect(m_apply, &QPushButton::clicked, this, &TMultiPopPage::btnApplyClick);

    auto *grid = new QGridLayout(fields);
    grid->setContentsMargins(0, 0, 0, 0);
    addLabelled(grid, 0, 0, namedLabel(fields, "lblServer", QStringLiteral("Server")), m_server);
    addLabelled(grid, 0, 2, namedLabel(fields, "lblPort", QStringLiteral("Port")), m_port);
    addLabelled(grid, 1, 0, namedLabel(fields, "lblLogin", QStringLiteral("Login")), m_login);
    addLabelled(grid, 1, 2, namedLabel(fields, "lblPassword", QStringLiteral("Password")), m_password);
    addLabelled(grid, 2, 0, namedLabel(fields, "lblConnection", QStringLiteral("Connection")), m_connection);
    grid->addWidget(m_enabled, 2, 2, 1, 2);
    // Columns 1 and 3 hold the fields and share the extra width 2:1; the label columns do not
    // stretch.
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(3, 1);
    grid->addWidget(m_securityFields, 3, 0, 1, 4);
    grid->addLayout(buttonRow({m_add, m_remove, m_apply}), 4, 0, 1, 4);
    return fields;
}

void TMultiPopPage::setConnections(const QStringList &names)
{
    m_connection->clear();
    m_connection->addItems(names);
    // The first name is selected, or none when the list is empty.
    m_connection->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void TMultiPopPage::setRows(const QList<MultiPopRow> &rows)
{
    // clear() deletes all items, so setRows replaces the rows rather than adding to them.
    m_list->clear();
    for (const MultiPopRow &row : rows)
        appendRow(row);
    updateButtons();
}

QList<MultiPopRow> TMultiPopPage::rows() const
{
    QList<MultiPopRow> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = m_list->topLevelItem(i);
        // The port is read back with toInt, so a non-number gives 0. A row without user data
        // yields a default EntryConnection.
        rows.append({item->text(ServerColumn), item->text(LoginColumn), item->text(PasswordColumn),
                     item->text(EnabledColumn) == TrueText, item->text(ConnectionColumn),
                     item->text(PortColumn).toInt(), item->data(ServerColumn, Qt::UserRole).value<EntryConnection>()});
    }
    return rows;
}

// The header keys use each column's Column value as the index.
void TMultiPopPage::translateColumns(const i18n::TTranslator &translator)
{
    QTreeWidgetItem *header = m_list->headerItem();
    header->setText(ServerColumn, translator.Translate(QStringLiteral("AccountForm.MultiPOPAccounts.Columns[0].Caption"),
                                                       QStringLiteral("Server")));
    header->setText(LoginColumn, translator.Translate(QStringLiteral("AccountForm.MultiPOPAccounts.Columns[1].Caption"),
                                                      QStringLiteral("Login")));
    header->setText(PasswordColumn, translator.Translate(QStringLiteral("AccountForm.MultiPOPAccounts.Columns[2].Caption"),
                                                         QStringLiteral("Password")));
    header->setText(EnabledColumn, translator.Translate(QStringLiteral("AccountForm.MultiPOPAccounts.Columns[3].Caption"),
                                                        QStringLiteral("Enabled")));
    header->setText(ConnectionColumn, translator.Translate(
                                          QStringLiteral("AccountForm.MultiPOPAccounts.Columns[4].Caption"),
                                          QStringLiteral("Connection")));
    header->setText(PortColumn, translator.Translate(QStringLiteral("AccountForm.MultiPOPAccounts.Columns[5].Caption"),
                                                     QStringLiteral("Port")));
    m_securityFields->translateItems();
}

void TMultiPopPage::btnAddClick()
{
    // Add stores the first connection name, whatever the combo shows, while Apply stores the name
    // shown. With no names the connection is empty.
    const QString firstConnection = m_connection->count() > 0 ? m_connection->itemText(0) : QString();
    // Making the new row current runs showRow on it.
    m_list->setCurrentItem(appendRow(rowFromFields(firstConnection)));
    updateButtons();
}

void TMultiPopPage::btnApplyClick()
{
    // Apply with no row selected does nothing; it replaces every column and the stored settings,
    // fingerprint included.
    if (QTreeWidgetItem *item = m_list->currentItem())
        writeRow(item, rowFromFields(m_connection->currentText()));
}

// A certificate trusted or forgotten applies to the selected entry at once, with the security
// it was checked under: it was checked for that entry's server, and the user should not lose
// it by forgetting "Apply", nor keep a pin under a mode that never asked for it.
void TMultiPopPage::takeFingerprint()
{
    QTreeWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Only security and fingerprint are replaced; the other stored settings and all column texts
    // stay as they were.
    EntryConnection settings = item->data(ServerColumn, Qt::UserRole).value<EntryConnection>();
    const EntryConnection shown = m_securityFields->connection();
    settings.security = shown.security;
    settings.fingerprint = shown.fingerprint;
    item->setData(ServerColumn, Qt::UserRole, QVariant::fromValue(settings));
}

void TMultiPopPage::btnRemoveClick()
{
    // Deleting a null item does nothing; after a delete the tree's new current row is shown
    // through currentItemChanged.
    delete m_list->currentItem();
    updateButtons();
}

QTreeWidgetItem *TMultiPopPage::appendRow(const MultiPopRow &row)
{
    // The item is added at the end of the list and then filled in.
    auto *item = new QTreeWidgetItem(m_list);
    writeRow(item, row);
    return item;
}

void TMultiPopPage::writeRow(QTreeWidgetItem *item, const MultiPopRow &row)
{
    item->setText(ServerColumn, row.server);
    item->setText(LoginColumn, row.login);
    item->setText(PasswordColumn, row.password);
    item->setText(EnabledColumn, row.enabled ? TrueText : FalseText);
    item->setText(ConnectionColumn, row.connection);
    item->setText(PortColumn, QString::number(row.port));
    // The whole EntryConnection is stored with the row, so rows() can return it unchanged.
    item->setData(ServerColumn, Qt::UserRole, QVariant::fromValue(row.settings));
}

MultiPopRow TMultiPopPage::rowFromFields(const QString &connection) const
{
    return {m_server->text(), m_login->text(), m_password->text(), m_enabled->isChecked(), connection,
            m_port->value(), m_securityFields->connection()};
}

void TMultiPopPage::showRow(QTreeWidgetItem *item)
{
    if (!item)
        return;
    m_server->setText(item->text(ServerColumn));
    // setValue clamps to the box's range, so a stored 0 shows as 1.
    m_port->setValue(item->text(PortColumn).toInt());
    m_login->setText(item->text(LoginColumn));
    m_password->setText(item->text(PasswordColumn));
    // An exact match only: a name not in the combo gives -1, which leaves no connection selected.
    m_connection->setCurrentIndex(m_connection->findText(item->text(ConnectionColumn), Qt::MatchExactly));
    m_enabled->setChecked(item->text(EnabledColumn) == TrueText);
    m_securityFields->setConnection(item->data(ServerColumn, Qt::UserRole).value<EntryConnection>());
}

void TMultiPopPage::updateButtons()
{
    // Remove and Apply are enabled whenever rows exist; with no row selected both still do
    // nothing.
    const bool hasEntries = m_list->topLevelItemCount() > 0;
    m_remove->setEnabled(hasEntries);
    m_apply->setEnabled(hasEntries);
}

} // namespace proxy
