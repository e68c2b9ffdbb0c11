/*
 * Keeps the account the dialog shows, plus its waiting field changes and typed password, and posts
 * them in one call to the data module. value() looks first at a waiting change, then at the table
 * default for a new row, then at the stored row. The table's removal and reset signals clear the
 * shown account once its row is gone. changed fires when the shown account changes or when
 * something starts or stops waiting; valueChanged fires on every set.
 */
#include "desktop/ui/AccountEditing.h"

#include "desktop/mail/DataModule.h"

namespace desktop {

namespace {

const QString PasswordField = QStringLiteral("password");

} // namespace

AccountEditing::AccountEditing(TDM &dm, QObject *parent) : QObject(parent), m_dm(dm)
{
    // an account removed meanwhile (its identity deleted, the file read again) is no longer shown
    connect(&dm.cdsAccounts, &table::Table::rowRemoved, this, &AccountEditing::forgetGoneAccount);
    connect(&dm.cdsAccounts, &table::Table::reset, this, &AccountEditing::forgetGoneAccount);
}

int AccountEditing::row() const
{
    // Only a positive id is looked up, and it is looked up on each call, because rows can move or
    // vanish.
    return m_account > 0 ? m_dm.cdsAccounts.rowOfId(m_account) : -1;
}

void AccountEditing::forgetGoneAccount()
{
    // Runs on every removal and reset, but acts only when the shown account's id is no longer
    // found.
    if (m_account > 0 && row() < 0)
        show(NoAccount);
}

void AccountEditing::show(qint64 id)
{
    m_account = id;
    m_changes.clear();
    m_typedPassword.reset();
    Q_EMIT changed();
}

void AccountEditing::addNew()
{
    m_account = TDM::NewRow;
    m_changes = {{QStringLiteral("identity"), m_dm.currentIdentity()},
                 {QStringLiteral("description"), m_dm.newAccountName()}};
    m_typedPassword.reset();
    Q_EMIT changed();
}

bool AccountEditing::isEditing() const
{
    return m_account == TDM::NewRow || !m_changes.isEmpty() || m_typedPassword.has_value();
}

QVariant AccountEditing::value(const QString &field) const
{
    if (m_changes.contains(field))
        return m_changes.value(field);
    const table::Table &accounts = m_dm.cdsAccounts;
    if (m_account == TDM::NewRow)
        return accounts.fields()[accounts.field(field)].defaultValue;
    const int at = row();
    return at < 0 ? QVariant() : accounts.value(at, field);
}

void AccountEditing::setValue(const QString &field, const QVariant &value)
{
    if (m_account == NoAccount)
        return;
    // Captured before the insert so that changed fires only when something starts to wait.
    const bool wasEditing = isEditing();
    m_changes.insert(field, value);
    if (!wasEditing)
        Q_EMIT changed();
    Q_EMIT valueChanged(field);
}

void AccountEditing::typePassword(const QString &text)
{
    if (m_account == NoAccount || text.trimmed().isEmpty())
        return;
    const bool wasEditing = isEditing();
    m_typedPassword = text;
    if (!wasEditing)
        Q_EMIT changed();
}

bool AccountEditing::hasPassword() const
{
    return m_typedPassword.has_value() || !value(PasswordField).toString().isEmpty();
}

bool AccountEditing::isBlank() const
{
    for (const char *field : {"host", "login", "smtp_host", "email"}) {
        if (!value(QLatin1String(field)).toString().isEmpty())
            return false;
    }
    return !hasPassword();
}

void AccountEditing::apply()
{
    if (!isEditing())
        return;
    // postAccount returns the id, so a new row takes its stored id. If postAccount throws, the
    // clears below are skipped and the changes keep waiting.
    m_account = m_dm.postAccount(m_account, m_changes, m_typedPassword);
    m_changes.clear();
    m_typedPassword.reset();
    Q_EMIT changed();
}

} // namespace desktop
