#pragma once

#include "desktop/mail/DesktopTables.h"
#include "desktop/mail/OutgoingMail.h"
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
    QString email; // the owner's address: where the header copies go
    QString password;
    // Why the stored password cannot be read (the account cannot log in); empty when it can.
    QString passwordError;
    QString smtpHost;
    int smtpPort = DefaultSmtpPort;
    // The connection settings as stored: read when a session or an SMTP connection is made,
    // so that a value that cannot be read is that connection's failure.
    QString security = DefaultSecurity;
    QString fingerprint;    // SHA-256 hex of the pinned certificate; empty: none pinned
    QString authMethod = AuthMethodPassword;
    QString oauth2Provider; // the section of oauth2.ini its tokens come from
    QString smtpSecurity = DefaultSecurity;
    QString smtpFingerprint;
    // The data folder, where an OAuth2 account's provider settings and tokens are.
    QString dataFolder;
    // How long its servers may take over their greeting, and over one answer in all
    // (misc.ini [network]).
    int greetingTimeoutMs = net::ConnectionSettings::DefaultGreetingTimeoutMsecs;
    int answerDeadlineMs = net::ConnectionSettings::DefaultAnswerDeadlineMsecs;
};

// The account at that row of cdsAccounts with its password.
MailAccount readMailAccount(const TDM &dm, int row);

// A session for the account, not yet logged in, filled with the given wait and stop request,
// the account's security mode and pinned certificate, and its login: USER/PASS (or AUTH
// PLAIN) with the password, or XOAUTH2 with a token got from the account's provider when the
// login asks for it (a token that cannot be had fails the login with why). With automatic
// security the session refuses, before the login, a server that gave TLS before (in the data
// folder's record, platform/tlsmemory) and offers none now, and remembers one that gives it.
// None when the account's kind gives no session, its password cannot be read or its stored
// security or login method is none this program knows; whyNot then says so.
std::unique_ptr<TPOP3Send> prepareSession(const MailAccount &account, int timeoutMs,
                                          TPOP3Send::StopRequest stopRequest, QString &whyNot);

// The account's SMTP server with its security, pinned certificate and login (the password,
// or the OAuth2 token with the stop request).
SmtpServer smtpServerOf(const MailAccount &account, const OutgoingMail::StopRequest &stop);

} // namespace desktop
