/*
 * Opens the data folder named on the command line for one command and provides shared input
 * checks. The DataSession constructor opens the data module and sends its notices and any orphaned
 * accounts to err. logIn and identityRow look identities up by name and throw std::runtime_error
 * when none is found or the password is wrong.
 */
#include "apps/sorvex/DataSession.h"

#include "apps/common/PasswordInput.h"
#include "apps/common/ProgramDataFolder.h"
#include "i18n/Placeholders.h"

#include <stdexcept>

namespace sorvexapp {

DataSession::DataSession(CommandContext &context) : m_dm(cli::dataFolder(context.invocation))
{
    // The handler keeps a reference to context.err, so that stream must outlive the session.
    m_dm.setNoticeHandler([&err = context.err](const QString &notice) { err << "sorvex: " << notice << '\n'; });
    m_dm.open();
    const QString orphaned = m_dm.orphanedAccountList();
    if (!orphaned.isEmpty())
        context.err << "sorvex: "
                    << i18n::fillPlaceholder(desktop::OrphanedAccountsText, QStringLiteral("accounts"), orphaned) << '\n';
}

int DataSession::logIn(const QString &name, QTextStream &in)
{
    const int row = identityRow(name);
    // An empty stored password column means the identity has no password, so nothing is read from
    // `in`.
    if (!m_dm.cdsIdentities.text(row, QStringLiteral("password")).isEmpty()) {
        const QString typed = cli::readPassword(in, QStringLiteral("the password of identity %1").arg(name));
        if (!m_dm.checkIdentityPassword(row, typed))
            throw std::runtime_error(QStringLiteral("wrong password for identity %1").arg(name).toStdString());
    }
    m_dm.logIn(m_dm.cdsIdentities.id(row));
    return row;
}

int DataSession::identityRow(const QString &name) const
{
    const int row = m_dm.findIdentity(name);
    if (row < 0)
        throw std::runtime_error(
            QStringLiteral("there is no identity %1 (sorvex identity list shows them)").arg(name).toStdString());
    return row;
}

int fieldChars(const QList<table::Field> &fields, const QString &name)
{
    for (const table::Field &field : fields)
        if (field.name == name)
            return field.size;
    // Reached only when the name is not in the field list; this throws std::logic_error, not a
    // usage error.
    throw std::logic_error("no such field");
}

QString checkedText(const QString &value, const QString &what, int maxChars)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        throw cli::UsageError(QStringLiteral("%1 is empty").arg(what));
    // size() counts UTF-16 code units, so a character outside the Basic Multilingual Plane counts
    // as two.
    if (text.size() > maxChars)
        throw cli::UsageError(QStringLiteral("%1 is longer than %2 characters").arg(what).arg(maxChars));
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            throw cli::UsageError(QStringLiteral("%1 holds a control character").arg(what));
    return text;
}

} // namespace sorvexapp
