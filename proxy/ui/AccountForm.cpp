/*
 * A dialog that creates or edits one local mailbox user. It has an Account tab for name, mailbox
 * and password, a MailBox tab for the message folder, and a MultiPOP tab listing the remote
 * entries. Given a mailbox name, the form loads that user and keeps the name read-only; without
 * one, typing the full name proposes a mailbox and a folder. OK checks the fields, takes the
 * users' write lock, writes the form into the user (adding one if needed) and saves the users file
 * under that same lock. Entries whose stored password cannot be read are matched back by server,
 * login and port, so they keep their stored form.
 */
#include "proxy/ui/AccountForm.h"

#include "i18n/Translator.h"
#include "platform/ui/Dialogs.h"
#include "proxy/ProxyData.h"
#include "proxy/ui/FolderChooser.h"
#include "proxy/ui/FormLayout.h"
#include "proxy/ui/MailBoxProposal.h"
#include "proxy/ui/MultiPopPage.h"
#include "proxy/ui/ProgramIcon.h"
#include "proxy/ui/SetPasswordForm.h"
#include "proxy/ui/UsersWriteLock.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <exception>

namespace proxy {

namespace {

// The size limit is offered as the field users know, but the collector fetches every
// message whole; the field stays disabled so nobody relies on it.
constexpr int MaxSizeLimitKb = 999999;

// Copies each entry field by field into a table row; storeUser maps the rows back the same way, so
// a field added on one side must be added on the other.
QList<MultiPopRow> rowsOf(const TAccounts &entries)
{
    QList<MultiPopRow> rows;
    for (int i = 0; i < entries.Count(); ++i) {
        const TAccount *entry = entries.Items(i);
        rows.append({entry->ServerName, entry->LoginName, entry->LoginPassword, entry->Enabled,
                     entry->ConnectionName, entry->ServerPort,
                     {entry->Security, entry->Fingerprint, entry->AuthMethod, entry->OAuth2Provider}});
    }
    return rows;
}

} // namespace

TAccountForm::TAccountForm(ProxyData &data, const std::optional<QString> &editedMailBox, QWidget *parent)
    : QDialog(parent), m_data(data), m_editedMailBox(editedMailBox),
      m_translator(new i18n::TTranslator(data.dataDir(), this))
{
    setObjectName(QStringLiteral("AccountForm"));
    setWindowTitle(QStringLiteral("Account Editor"));
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->addTab(buildAccountPage(), QStringLiteral("Account"));
    m_pages->addTab(buildMailBoxPage(), QStringLiteral("MailBox"));
    // The two built pages come first, then the MultiPOP page, which is given the connection names
    // to choose from.
    m_multiPop = new TMultiPopPage(m_pages, *m_translator, data.dataDir());
    m_pages->addTab(m_multiPop, QStringLiteral("MultiPOP"));
    m_pages->setCurrentIndex(0);
    m_multiPop->setConnections(data.connections.names());

    QPushButton *ok = namedButton(this, "btnOK", QStringLiteral("OK"));
    QPushButton *cancel = namedButton(this, "btnCancel", QStringLiteral("Cancel"));
    connect(ok, &QPushButton::clicked, this, &TAccountForm::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttonRow({ok, cancel}));
    resize(560, 440);

    // Both pages are built by now, so m_fullName and m_mailBox exist.
    m_fullName->setFocus();
    // The mailbox name is the key by which changeUsersList finds the user again at save, so it
    // cannot be changed while editing.
    if (m_editedMailBox) {
        m_mailBox->setReadOnly(true);
        // a read-only field looks like the window, not like a field to type in
        QPalette fixed = m_mailBox->palette();
        fixed.setColor(QPalette::Base, fixed.color(QPalette::Window));
        m_mailBox->setPalette(fixed);
        // A user already gone leaves the fields empty; changeUsersList then decides whether the
        // user may come back.
        if (const TLocalUser *user = data.users.FindUser(*m_editedMailBox))
            loadUser(*user);
    } else {
        // Only new accounts get proposals, so editing the full name never renames a mailbox or
        // moves its folder; each keystroke overwrites both fields, even text typed into them by
        // hand.
        connect(m_fullName, &QLineEdit::textChanged, this, &TAccountForm::proposeMailBox);
    }
    // The MultiPOP column titles are re-translated explicitly on each language change.
    connect(m_translator, &i18n::TTranslator::OnLanguageChanged, this,
            [this] { m_multiPop->translateColumns(*m_translator); });
    m_translator->formLoaded();
}

QWidget *TAccountForm::buildAccountPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tsAccount"));
    m_fullName = namedEdit(page, "edtFullName");
    m_mailBox = namedEdit(page, "edtMailBox");
    QPushButton *setPassword = namedButton(page, "btnSetPassword", QStringLiteral("Set password"));
    connect(setPassword, &QPushButton::clicked, this, &TAccountForm::btnSetPasswordClick);
    m_passwordUnreadable = namedLabel(page, "lblPasswordUnreadable", passwordUnreadableText());
    m_passwordUnreadable->setWordWrap(true);
    m_passwordUnreadable->setStyleSheet(QStringLiteral("color: #b00020"));
    m_passwordUnreadable->hide();

    auto *fields = new QFormLayout;
    fields->addRow(namedLabel(page, "lblFullName", QStringLiteral("Full name")), m_fullName);
    fields->addRow(namedLabel(page, "lblMailBox", QStringLiteral("MailBox")), m_mailBox);
    auto *passwordRow = new QHBoxLayout;
    passwordRow->addWidget(setPassword);
    passwordRow->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addLayout(passwordRow);
    layout->addWidget(m_passwordUnreadable);
    layout->addStretch();
    return page;
}

QWidget *TAccountForm::buildMailBoxPage()
{
    auto *page = new QWidget(m_pages);
    page->setObjectName(QStringLiteral("tsMailBox"));
    m_messageDir = namedEdit(page, "edtMessageDir");
    connect(m_messageDir, &QLineEdit::editingFinished, this, &TAccountForm::trimMessageDir);
    QPushButton *browse = namedButton(page, "btnBrowse", QStringLiteral("Browse"));
    connect(browse, &QPushButton::clicked, this, &TAccountForm::btnBrowseClick);
    m_sizeLimit = new QSpinBox(page);
    m_sizeLimit->setObjectName(QStringLiteral("seSizeLimit"));
    m_sizeLimit->setRange(0, MaxSizeLimitKb);
    m_sizeLimit->setEnabled(false);

    QLabel *dirLabel = namedLabel(page, "lblMessageDir", QStringLiteral("Message directory"));
    dirLabel->setBuddy(m_messageDir);
    auto *dirRow = new QHBoxLayout;
    dirRow->addWidget(m_messageDir, 1);
    dirRow->addWidget(browse);
    auto *limitRow = new QHBoxLayout;
    limitRow->addWidget(namedLabel(page, "lblSizeLimit", QStringLiteral("Don't download messages larger then")));
    limitRow->addWidget(m_sizeLimit);
    limitRow->addWidget(namedLabel(page, "lblKB", QStringLiteral("KB")));
    limitRow->addStretch();
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(dirLabel);
    layout->addLayout(dirRow);
    layout->addSpacing(12);
    layout->addLayout(limitRow);
    layout->addStretch();
    return page;
}

void TAccountForm::loadUser(const TLocalUser &user)
{
    m_fullName->setText(user.FullName);
    m_mailBox->setText(user.MailBoxName());
    m_messageDir->setText(QDir::toNativeSeparators(user.MailBox->Path()));
    // An unreadable password shows the warning and leaves m_loadedPassword empty; changeUsersList
    // relies on that emptiness to refuse re-creating the user without a new password.
    m_passwordUnreadable->setVisible(user.PasswordUnreadable());
    if (!user.PasswordUnreadable())
        m_loadedPassword = user.MailBoxPassword();
    m_multiPop->setRows(rowsOf(user.Entries));
}

void TAccountForm::proposeMailBox(const QString &fullName)
{
    const QString name = proposedMailBoxName(fullName);
    m_mailBox->setText(name);
    m_messageDir->setText(QDir::toNativeSeparators(m_data.defaultMailFolder(name)));
}

void TAccountForm::trimMessageDir()
{
    m_messageDir->setText(m_messageDir->text().trimmed());
}

void TAccountForm::btnSetPasswordClick()
{
    TSetPasswordForm form(m_data.dataDir(), this);
    if (form.exec() != QDialog::Accepted)
        return;
    // Held only in the form: nothing is stored until OK, and a cancelled dialog keeps any earlier
    // choice.
    m_newPassword = form.password();
    m_passwordUnreadable->hide();
}

void TAccountForm::btnBrowseClick()
{
    // The chooser opens at the typed folder; a cancelled choice leaves the field as it was.
    const QString current = QDir::fromNativeSeparators(m_messageDir->text().trimmed());
    if (std::optional<QString> folder = chooseMessageFolder(this, *m_translator, current, m_data.dataDir()))
        m_messageDir->setText(QDir::toNativeSeparators(*folder));
}

QString TAccountForm::passwordUnreadableText() const
{
    return m_translator->Translate(
        QStringLiteral("AccountForm.Password_unreadable"),
        QStringLiteral("The stored password cannot be read: the key file is missing or was replaced. "
                       "Nobody can log in to this mailbox until you set a new password."));
}

void TAccountForm::refuse(const QString &text)
{
    ui::dialogs().message(this,
                          m_translator->Translate(QStringLiteral("AccountForm.Program_Information"),
                                                  QStringLiteral("Program Information")),
                          text, ui::MessageIcon::Information, ui::MessageButtons::Ok);
}

bool TAccountForm::checkEntries()
{
    // An empty mailbox name stops the save before any folder is made.
    if (m_mailBox->text().isEmpty()) {
        refuse(m_translator->Translate(QStringLiteral("AccountForm.Mailbox_value_is_missing"),
                                       QStringLiteral("Mailbox value is missing or contains invalid characters.")));
        return false;
    }
    // MailDB first: on a fresh data folder the proposed folder inside it can then be made
    const QString mailFolder = m_data.path(ProxyData::MailFolder);
    QDir().mkpath(mailFolder);
    if (isNewMode()) {
        // made before the check, so a refused name still leaves the folder it named
        QDir().mkdir(m_messageDir->text());
        // Duplicates are checked only for new accounts; an edited account keeps its own name.
        if (m_data.users.FindUser(m_mailBox->text())) {
            refuse(m_translator->Translate(QStringLiteral("AccountForm.Mailbox_already_in_use"),
                                           QStringLiteral("Mailbox and/or real name is already in use.")));
            return false;
        }
    }
    QDir().mkpath(mailFolder);
    const QString dir = m_messageDir->text().trimmed();
    // For example, a path to a file is refused, as is a new account's folder whose parent was
    // missing, since the single-level mkdir above could not make it.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        refuse(m_translator->Translate(QStringLiteral("AccountForm.Mail_directory_invalid"),
                                       QStringLiteral("Mail directory is missing or invalid.")));
        return false;
    }
    return true;
}

void TAccountForm::storeUser(TLocalUser &user, const QList<MultiPopRow> &rows) const
{
    user.FullName = m_fullName->text();
    // Only a password set in this dialog replaces the stored one; otherwise the user keeps what it
    // had.
    if (m_newPassword)
        user.SetMailBoxPassword(*m_newPassword);
    // Stored with forward slashes and shown with native separators.
    user.MailBox->SetPath(QDir::fromNativeSeparators(m_messageDir->text()));
    user.SetMailBoxName(m_mailBox->text());
    // Entries whose stored password could not be read show an empty one; a row left so
    // keeps the stored form instead of saving the empty password.
    TAccounts unreadable;
    // Copied out through a save-and-load round trip, because Clear() below discards the original
    // entries.
    for (int i = 0; i < user.Entries.Count(); ++i) {
        if (user.Entries.Items(i)->PasswordUnreadable()) {
            collections::StreamWriter copy;
            user.Entries.Items(i)->SaveToStream(copy);
            collections::StreamReader in(copy.bytes());
            unreadable.Add()->LoadFromStream(in);
        }
    }
    user.Entries.Clear();
    for (const MultiPopRow &row : rows) {
        TAccount *entry = user.Entries.Add();
        entry->ServerName = row.server;
        entry->LoginName = row.login;
        entry->LoginPassword = row.password;
        entry->Enabled = row.enabled;
        entry->ConnectionName = row.connection;
        entry->ServerPort = row.port;
        entry->Security = row.settings.security;
        entry->Fingerprint = row.settings.fingerprint;
        entry->AuthMethod = row.settings.authMethod;
        entry->OAuth2Provider = row.settings.oauth2Provider;
        // Matched on server, login and port; a row whose server, login or port changed counts as a
        // new entry and gets only the password in its row.
        for (int i = 0; i < unreadable.Count(); ++i) {
            const TAccount *previous = unreadable.Items(i);
            if (previous->ServerName == row.server && previous->LoginName == row.login
                && previous->ServerPort == row.port)
                entry->KeepUnreadablePassword(*previous);
        }
    }
}

// The collector and POP3 logins read the list under its lock; the change and the save wait
// for them.
bool TAccountForm::changeUsersList(const QList<MultiPopRow> &rows)
{
    // If acquire() returns false, nothing is changed and the form stays open.
    UsersWriteLock lock(m_data.users.lock(), *m_translator, this);
    if (!lock.acquire())
        return false;
    TLocalUser *user = m_editedMailBox ? m_data.users.FindUser(*m_editedMailBox) : nullptr;
    // an edited user that another program removed meanwhile comes back rather than losing the
    // edit, with the password it had; one whose password could not be read needs a new one,
    // or it would come back with an empty password anybody could log in with
    if (!user && m_editedMailBox && !m_newPassword && !m_loadedPassword) {
        lock.release();
        refuse(passwordUnreadableText());
        return false;
    }
    // A new account, or an edited one that vanished but whose password is known, is added with the
    // new password or else the one read at load; an unchanged edit of a vanished user restores its
    // old password.
    if (!user) {
        user = m_data.users.Add();
        user->SetMailBoxPassword(m_newPassword.value_or(m_loadedPassword.value_or(QString())));
    }
    storeUser(*user, rows);
    // Saved under the same lock: the save merges what another program wrote meanwhile and
    // replaces the list's users.
    try {
        // On a failed save the lock is released before the message box, the change made in memory
        // stays, and true is still returned, so the form closes.
        m_data.saveUsers(ProxyData::UsersLock::Held);
    } catch (const std::exception &e) {
        lock.release();
        ui::dialogs().message(this, ProgramTitle, QString::fromStdString(e.what()), ui::MessageIcon::Error,
                              ui::MessageButtons::Ok);
    }
    return true;
}

void TAccountForm::btnOKClick()
{
    if (!checkEntries())
        return;
    // Rows are read before the lock is taken, and the folder text is trimmed again so storeUser
    // stores the same text that checkEntries tested.
    const QList<MultiPopRow> rows = m_multiPop->rows();
    trimMessageDir();
    if (!changeUsersList(rows))
        return;
    // Reached only after changeUsersList returned true; a refusal keeps the form open with what
    // was typed.
    accept();
}

} // namespace proxy
