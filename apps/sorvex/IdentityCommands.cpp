/*
 * Implements "identity add" and "identity list". Adding checks the name before the data folder is
 * opened, refuses a duplicate, reads the new password and stores the identity. Listing prints one
 * tab-separated line per identity.
 */
#include "apps/common/PasswordInput.h"
#include "apps/sorvex/Commands.h"
#include "apps/sorvex/DataSession.h"
#include "desktop/mail/StoredPasswords.h"

#include <stdexcept>

namespace sorvexapp {

namespace {

const QString UserName = QStringLiteral("username");

void identityAdd(CommandContext &c)
{
    // The name is checked before DataSession opens the folder, so a bad name changes nothing. The
    // command row takes exactly one operand, so first() has a value.
    const QString name =
        checkedText(c.invocation.operands.first(), QStringLiteral("the identity name"),
                    fieldChars(desktop::identityFields(), UserName));
    DataSession session(c);
    if (session.dm().findIdentity(name) >= 0)
        throw std::runtime_error(QStringLiteral("there is an identity %1 already").arg(name).toStdString());
    const QString what = QStringLiteral("the password of identity %1").arg(name);
    const QString password = cli::readNewPassword(c.in, what, cli::EmptyPassword::Allowed);
    // Checked after reading but before addIdentity, so a password that is too long leaves the
    // tables unchanged.
    if (password.size() > desktop::IdentityPasswordChars)
        throw cli::UsageError(
            QStringLiteral("%1 is longer than %2 characters").arg(what).arg(desktop::IdentityPasswordChars));
    session.dm().addIdentity(name, password);
    c.out << "added identity " << name << (password.isEmpty() ? " without a password" : "") << '\n';
}

void identityList(CommandContext &c)
{
    DataSession session(c);
    desktop::TDM &dm = session.dm();
    for (int row : dm.cdsIdentities.indexedRows()) {
        // Counting accounts makes each identity current in turn, so afterwards the data module's
        // current identity is the last one listed.
        dm.setCurrentIdentity(dm.cdsIdentities.id(row));
        const qsizetype accounts = dm.currentAccountRows().size();
        // Example line: "work\tpassword\t1 account\tdefault"; the last column is left out for
        // identities that are not the default.
        c.out << dm.cdsIdentities.text(row, UserName) << '\t'
              << (dm.cdsIdentities.text(row, QStringLiteral("password")).isEmpty() ? "no password" : "password") << '\t' << accounts
              << (accounts == 1 ? " account" : " accounts")
              << (dm.cdsIdentities.boolean(row, QStringLiteral("default")) ? "\tdefault" : "") << '\n';
    }
}

} // namespace

QList<cli::Option> identityOptions()
{
    return {};
}

QList<SorvexCommand> identityCommands()
{
    return {
        {{QStringLiteral("identity add"), QStringLiteral("NAME"), 1, 1, {}, {},
          QStringLiteral("adds a local user of the desktop client; its password (may be empty) is\n"
                         "asked for, at most 19 characters")},
         identityAdd},
        {{QStringLiteral("identity list"), {}, 0, 0, {}, {},
          QStringLiteral("one line per identity: name, password or no password, number of accounts,\n"
                         "default")},
         identityList},
    };
}

} // namespace sorvexapp
