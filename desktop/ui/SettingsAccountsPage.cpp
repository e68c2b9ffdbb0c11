/*
 * The Accounts page of the settings: a list of the logged-in identity's accounts on the left and,
 * on the right, the fields of the account being edited, on a POP3 tab or a web-mail tab. Every
 * field edit is recorded in m_bindings under a field name and writes through AccountEditing, which
 * holds the account shown and its waiting values. When AccountEditing reports another account, the
 * page refills the edits, follows its protocol tab and selects its row; waiting values are marked
 * in bold. Choosing another account first posts what waits via applyAccount, and the protocol tab
 * can only be switched for a blank account.
 */
#include "desktop/ui/SettingsAccountsPage.h"

#include "desktop/mail/DataModule.h"
#include "desktop/ui/AccountEditing.h"
#include "desktop/ui/AccountSecurityFields.h"
#include "desktop/ui/ViewParts.h"
#include "desktop/ui/DataModuleActions.h"
#include "i18n/Translator.h"
#include "platform/table/TableModel.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FormLayout.h"

#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace desktop {

namespace {

const QSize ButtonSize(75, 25);
const QString ProtoField = QStringLiteral("proto");
const QString SmtpHostField = QStringLiteral("smtp_host");

// Any page other than WebMailPage counts as POP3.
QString protoOfPage(int page)
{
    return page == SettingsAccountsPage::WebMailPage ? ProtoWebMail : ProtoPop3;
}

} // namespace

SettingsAccountsPage::SettingsAccountsPage(TDM &dm, DataModuleActions &actions, const i18n::TTranslator &translator,
                                           QWidget *parent)
    : QWidget(parent), m_dm(dm), m_actions(actions), m_editing(actions.accountEditing()), m_translator(translator),
      m_model(new table::TableModel(&dm.cdsAccounts, this)), m_list(new QListView(this)),
      m_description(ui::namedEdit(this, "edtDescription")), m_protocols(new QTabWidget(this)),
      m_close(ui::namedButton(this, "btnClose2", QStringLiteral("Close"))), m_shownAccount(AccountEditing::NoAccount)
{
    setObjectName(QStringLiteral("tsAccounts"));
    // The description edit is bound like the page fields, so showAccountFields fills it and
    // markWaitingFields marks it.
    m_bindings.append({m_description, QStringLiteral("description")});
    connect(m_description, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_editing.setValue(QStringLiteral("description"), text); });

    m_model->addFieldColumn(QStringLiteral("description"));
    m_model->setIndex(QStringLiteral("identity"));
    m_model->setFilter([this](int row) { return m_dm.isCurrentAccount(row); });
    m_list->setObjectName(QStringLiteral("lbAccounts"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_protocols->setObjectName(QStringLiteral("pcProtocol"));
    m_protocols->addTab(buildPop3Page(), QStringLiteral("POP3"));
    m_protocols->addTab(buildWebMailPage(), QStringLiteral("AOL"));

    auto *accountButtons = new QHBoxLayout;
    for (QAction *action : {actions.AddAccount, actions.DeleteAccount, actions.Test})
        accountButtons->addWidget(new ActionButton(action, ButtonSize, this));
    auto *left = new QVBoxLayout;
    left->addWidget(ui::namedLabel(this, "lblDescription", QStringLiteral("Description")));
    left->addWidget(m_description);
    left->addWidget(m_list, 1);
    left->addLayout(accountButtons);

    auto *closing = new QHBoxLayout;
    closing->addStretch();
    closing->addWidget(new ActionButton(actions.ApplyAcc, ButtonSize, this));
    closing->addWidget(m_close);
    auto *right = new QVBoxLayout;
    right->addWidget(m_protocols, 1);
    right->addLayout(closing);

    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);

    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { accountChosen(index.row()); });
    connect(m_protocols, &QTabWidget::currentChanged, this, &SettingsAccountsPage::protocolPageChosen);
    // Both slots hang on changed, editingChanged first, so a switch of account is redrawn before
    // the fields are marked.
    connect(&m_editing, &AccountEditing::changed, this, &SettingsAccountsPage::editingChanged);
    connect(&m_editing, &AccountEditing::changed, this, &SettingsAccountsPage::markWaitingFields);
    connect(&m_editing, &AccountEditing::valueChanged, this, &SettingsAccountsPage::markWaitingFields);
    connect(&dm, &TDM::currentIdentityChanged, m_model, &table::TableModel::refilter);
    showAccountFields();
}

QWidget *SettingsAccountsPage::buildPop3Page()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsPOP3"));
    // Both edits are kept for eventFilter, which copies the host into an empty SMTP server.
    m_pop3Host = boundEdit(page, "edtPOP3Server", QStringLiteral("host"));
    m_pop3Smtp = boundEdit(page, "edtSMTPServer", SmtpHostField);
    // entering an empty "SMTP server" proposes the POP3 server
    m_pop3Smtp->installEventFilter(this);
    auto *fields = new QFormLayout(page);
    fields->addRow(ui::namedLabel(page, "lblPOP3Server", QStringLiteral("POP3 Server")), m_pop3Host);
    fields->addRow(ui::namedLabel(page, "lblPOP3Port", QStringLiteral("Port")),
                   boundEdit(page, "edtPOP3Port", QStringLiteral("port"), true));
    fields->addRow(ui::namedLabel(page, "lblSMTPServer", QStringLiteral("SMTP server")), m_pop3Smtp);
    fields->addRow(ui::namedLabel(page, "lblSMTPPort", QStringLiteral("Port")),
                   boundEdit(page, "edtSMTPPort", QStringLiteral("smtp_host_port"), true));
    fields->addRow(ui::namedLabel(page, "lblLogin", QStringLiteral("Login")),
                   boundEdit(page, "edtLogin", QStringLiteral("login")));
    fields->addRow(ui::namedLabel(page, "lblPassword", QStringLiteral("Password")), passwordEdit(page, "edtPassword"));
    fields->addRow(ui::namedLabel(page, "lblEmail", QStringLiteral("E-mail")),
                   boundEdit(page, "edtEmail", QStringLiteral("email")));
    // The security fields are added to the POP3 form only; the web-mail page has none.
    m_securityFields = new AccountSecurityFields(m_editing, m_dm.dataDir(), m_translator, page, fields);
    return page;
}

QWidget *SettingsAccountsPage::buildWebMailPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tsAOL"));
    QPushButton *info = ui::namedButton(page, "btnAOLInfo", QStringLiteral("?"));
    info->setFixedWidth(30);
    connect(info, &QPushButton::clicked, this, &SettingsAccountsPage::showSmtpInfo);
    auto *smtp = new QHBoxLayout;
    // smtp_host and the other shared fields are bound once per page, so each page's edit is filled
    // from the same value.
    smtp->addWidget(boundEdit(page, "edtAOLSMTPServer", SmtpHostField), 1);
    smtp->addWidget(info);
    auto *fields = new QFormLayout(page);
    fields->addRow(ui::namedLabel(page, "lblAOLSMTPServer", QStringLiteral("SMTP server")), smtp);
    fields->addRow(ui::namedLabel(page, "lblAOLSMTPPort", QStringLiteral("Port")),
                   boundEdit(page, "edtAOLSMTPPort", QStringLiteral("smtp_host_port"), true));
    fields->addRow(ui::namedLabel(page, "lblAOLLogin", QStringLiteral("Login")),
                   boundEdit(page, "edtAOLLogin", QStringLiteral("login")));
    fields->addRow(ui::namedLabel(page, "lblAOLPassword", QStringLiteral("Password")),
                   passwordEdit(page, "edtAOLPassword"));
    fields->addRow(ui::namedLabel(page, "lblAOLEmail", QStringLiteral("E-mail")),
                   boundEdit(page, "edtAOLEmail", QStringLiteral("email")));
    return page;
}

// Port edits accept only LowestPort..HighestPort. textEdited fires for typing, not for setText, so
// refilling the edits in showAccountFields writes nothing back.
QLineEdit *SettingsAccountsPage::boundEdit(QWidget *page, const char *name, const QString &field, bool port)
{
    QLineEdit *edit = ui::namedEdit(page, name);
    if (port)
        edit->setValidator(new QIntValidator(LowestPort, HighestPort, edit));
    m_bindings.append({edit, field});
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString &text) { m_editing.setValue(field, text); });
    return edit;
}

// Masked with "*"; what the user types is the new password, the asterisks shown are not.
QLineEdit *SettingsAccountsPage::passwordEdit(QWidget *page, const char *name)
{
    QLineEdit *edit = ui::asteriskEdit(page, name);
    m_passwords.append(edit);
    edit->installEventFilter(this);
    // The fields are marked right after, as a typed password goes through typePassword rather than
    // setValue.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_editing.typePassword(text);
        markWaitingFields();
    });
    return edit;
}

void SettingsAccountsPage::prepare()
{
    const qint64 shown = m_editing.account();
    // Ids of zero or below (no account, a new row) have no table row.
    const int shownRow = shown > 0 ? m_dm.cdsAccounts.rowOfId(shown) : -1;
    // a new account waits for its identity; a stored one stays while it is the identity's
    const bool keep = shown == TDM::NewRow || (shownRow >= 0 && m_dm.isCurrentAccount(shownRow));
    if (!keep) {
        const QList<int> rows = m_dm.currentAccountRows();
        // The shown account was dropped: the first account of the identity is shown instead, or
        // none when it has no accounts.
        m_editing.show(rows.isEmpty() ? AccountEditing::NoAccount : m_dm.cdsAccounts.id(rows.first()));
    }
    // POP3 first, because showProtocolPageOf keeps the current tab for an unknown protocol; so no
    // account, or an IMAP one, lands on POP3 rather than on the tab of the previous account.
    showProtocolPageOf(ProtoPop3);
    if (m_editing.account() != AccountEditing::NoAccount)
        showProtocolPageOf(m_editing.value(ProtoField).toString());
    showAccountFields();
    selectShownAccount();
}

SettingsAccountsPage::ProtocolPage SettingsAccountsPage::protocolPage() const
{
    return ProtocolPage(m_protocols->currentIndex());
}

void SettingsAccountsPage::editingChanged()
{
    const qint64 account = m_editing.account();
    // Only a switch of account is handled here; value changes on the same account do not refill
    // the edits.
    if (account == m_shownAccount)
        return;
    const bool added = account == TDM::NewRow;
    m_shownAccount = account;
    if (added) {
        // A new account takes the protocol of the tab shown; set only when it differs, so no
        // change is recorded for nothing.
        if (m_editing.value(ProtoField).toString() != protoOfPage(m_shownPage))
            m_editing.setValue(ProtoField, protoOfPage(m_shownPage));
    } else if (account != AccountEditing::NoAccount) {
        showProtocolPageOf(m_editing.value(ProtoField).toString());
    }
    showAccountFields();
    selectShownAccount();
}

void SettingsAccountsPage::showAccountFields()
{
    const bool shown = m_editing.account() != AccountEditing::NoAccount;
    // Recording the account here keeps a later editingChanged for the same account from redrawing
    // again.
    m_shownAccount = m_editing.account();
    for (const Binding &binding : std::as_const(m_bindings))
        binding.edit->setText(shown ? m_editing.value(binding.field).toString() : QString());
    // asterisks stand for a stored password: none shows for an account without one
    for (QLineEdit *password : std::as_const(m_passwords))
        password->setText(shown && m_editing.hasPassword() ? QString::fromLatin1(Asterisks) : QString());
    m_securityFields->showAccount();
    // With no account, the description and both tabs are disabled and the edits are empty.
    m_description->setEnabled(shown);
    m_protocols->setEnabled(shown);
}

void SettingsAccountsPage::markWaitingFields()
{
    // Bold marks a value that waits to be posted.
    const auto mark = [](QLineEdit *edit, bool waiting) {
        QFont font = edit->font();
        font.setBold(waiting);
        edit->setFont(font);
    };
    for (const Binding &binding : std::as_const(m_bindings))
        mark(binding.edit, m_editing.isChanged(binding.field));
    for (QLineEdit *password : std::as_const(m_passwords))
        mark(password, m_editing.isPasswordTyped());
}

// An account of another kind (IMAP) keeps the page shown.
void SettingsAccountsPage::showProtocolPageOf(const QString &proto)
{
    int page = m_shownPage;
    if (proto == ProtoWebMail)
        page = WebMailPage;
    else if (proto == ProtoPop3)
        page = Pop3Page;
    // m_shownPage is set before the index changes, and m_followingAccount is raised around it, so
    // protocolPageChosen ignores the currentChanged this emits.
    m_shownPage = page;
    m_followingAccount = true;
    m_protocols->setCurrentIndex(page);
    m_followingAccount = false;
}

void SettingsAccountsPage::protocolPageChosen(int index)
{
    // Only a tab change by the user gets past this check.
    if (m_followingAccount || index == m_shownPage)
        return;
    // With no account, or an account that already holds values, the tab snaps back to the page
    // shown: its protocol cannot change.
    if (m_editing.account() == AccountEditing::NoAccount || !m_editing.isBlank()) {
        showProtocolPageOf(protoOfPage(m_shownPage));
        return;
    }
    // A blank account follows the tab: its proto becomes that page's protocol and the edits are
    // refilled.
    m_shownPage = index;
    if (m_editing.value(ProtoField).toString() != protoOfPage(index))
        m_editing.setValue(ProtoField, protoOfPage(index));
    showAccountFields();
}

// What waits for the account shown is posted first; when that is refused, it stays shown.
void SettingsAccountsPage::accountChosen(int modelRow)
{
    // The list is filtered, so its row is mapped to the table row; clicking the account already
    // shown does nothing.
    const int row = m_model->tableRow(modelRow);
    if (row < 0 || m_dm.cdsAccounts.id(row) == m_editing.account())
        return;
    const qint64 chosen = m_dm.cdsAccounts.id(row);
    // applyAccount posts the waiting values; when it refuses, the list selection goes back to the
    // account still shown.
    if (!m_actions.applyAccount()) {
        selectShownAccount();
        return;
    }
    m_editing.show(chosen);
}

void SettingsAccountsPage::selectShownAccount()
{
    // When the shown account has no row in the filtered list, the selection is cleared.
    const int modelRow = m_model->modelRow(m_dm.cdsAccounts.rowOfId(m_editing.account()));
    if (modelRow < 0)
        m_list->clearSelection();
    else
        m_list->setCurrentIndex(m_model->index(modelRow, 0));
}

bool SettingsAccountsPage::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a password field replaces the asterisks; left without typing, they return.
    if (auto *password = qobject_cast<QLineEdit *>(watched); password && m_passwords.contains(password)) {
        // Example: a stored password shows as the asterisks; focusing the edit empties it, and
        // leaving it still empty puts the asterisks back, so nothing typed means the stored
        // password is kept.
        if (event->type() == QEvent::FocusIn && password->text() == QLatin1String(Asterisks))
            password->clear();
        else if (event->type() == QEvent::FocusOut && password->text().isEmpty() &&
                 m_editing.account() != AccountEditing::NoAccount && m_editing.hasPassword())
            password->setText(QString::fromLatin1(Asterisks));
    }
    // The host is copied only into an empty SMTP server, and setValue is called because setText
    // does not emit textEdited, so the copy would otherwise not wait to be posted.
    if (watched == m_pop3Smtp && event->type() == QEvent::FocusIn && m_pop3Smtp->text().isEmpty() &&
        !m_pop3Host->text().isEmpty()) {
        m_pop3Smtp->setText(m_pop3Host->text());
        m_editing.setValue(SmtpHostField, m_pop3Host->text());
    }
    // The events pass on; the filter only adjusts text.
    return QWidget::eventFilter(watched, event);
}

void SettingsAccountsPage::showSmtpInfo()
{
    // the caption is never translated
    const QString text = m_translator.Translate(
        QStringLiteral("SMTP_INFO"),
        QStringLiteral("The absent of SMTP Server will deactivate the following SVX functions : Complain,ErrorMail,Archive"));
    // The box has no parent widget; the text comes from the translator under SMTP_INFO, with the
    // English text as fallback.
    ui::dialogs().message(nullptr, QStringLiteral("Info"), text, ui::MessageIcon::Information, ui::MessageButtons::Ok);
}

} // namespace desktop
