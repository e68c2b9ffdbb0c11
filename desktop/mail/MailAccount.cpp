#include "desktop/mail/MailAccount.h"

#include "desktop/mail/DataModule.h"
#include "desktop/mail/session/CreateSession.h"

namespace desktop {

namespace {

// The desktop's sessions log in with USER and PASS.
constexpr int AuthTypeUserPass = 1;

} // namespace

MailAccount readMailAccount(const TDM &dm, int row)
{
    const table::Table &accounts = dm.cdsAccounts;
    MailAccount account;
    account.id = accounts.id(row);
    account.description = accounts.text(row, QStringLiteral("description"));
    account.proto = accounts.text(row, QStringLiteral("proto"));
    account.host = accounts.text(row, QStringLiteral("host"));
    account.port = int(accounts.integer(row, QStringLiteral("port")));
    account.login = accounts.text(row, QStringLiteral("login"));
    account.smtpHost = accounts.text(row, QStringLiteral("smtp_host"));
    account.smtpPort = int(accounts.integer(row, QStringLiteral("smtp_host_port")));
    try {
        account.password = dm.accountPassword(row);
    } catch (const PasswordError &error) {
        account.passwordError = QString::fromUtf8(error.what());
    }
    return account;
}

std::unique_ptr<TPOP3Send> prepareSession(const MailAccount &account, int timeoutMs,
                                          TPOP3Send::StopRequest stopRequest, QString &whyNot)
{
    std::unique_ptr<TPOP3Send> session = CreateSession(account.proto);
    if (!session) {
        whyNot = QStringLiteral("accounts of the kind %1 cannot be read yet").arg(account.proto);
        return nullptr;
    }
    if (!account.passwordError.isEmpty()) {
        whyNot = account.passwordError;
        return nullptr;
    }
    session->Host = account.host;
    session->Port = QString::number(account.port);
    session->AuthType = AuthTypeUserPass;
    session->Timeout = timeoutMs;
    session->Username = account.login;
    session->Password = account.password;
    session->setStopRequest(std::move(stopRequest));
    return session;
}

} // namespace desktop
