#pragma once

#include "desktop/mail/DesktopTables.h"
#include "desktop/mail/session/TPOP3Send.h"

#include <QString>

#include <memory>

namespace desktop {

class TDM;

// An account as the runs read it, copied from cdsAccounts on the module's thread.
struct MailAccount {
    qint64 id = 0;
    QString description;
    QString proto;
    QString host;
    int port = DefaultPort;
    QString login;
    QString password;
    // Why the stored password cannot be read (the account cannot log in); empty when it can.
    QString passwordError;
    QString smtpHost;
    int smtpPort = DefaultSmtpPort;
};

// The account at that row of cdsAccounts with its password.
MailAccount readMailAccount(const TDM &dm, int row);

// A session for the account, filled for a USER/PASS login with the given wait and stop
// request, not yet logged in. None when the account's kind gives no session or its password
// cannot be read; whyNot then says so.
std::unique_ptr<TPOP3Send> prepareSession(const MailAccount &account, int timeoutMs,
                                          TPOP3Send::StopRequest stopRequest, QString &whyNot);

} // namespace desktop
