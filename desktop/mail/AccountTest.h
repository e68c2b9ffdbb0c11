#pragma once

#include "desktop/mail/MailAccount.h"
#include "desktop/mail/OutgoingMail.h"

#include <QString>

namespace i18n {
class TTranslator;
}

namespace desktop {

// The texts of the account test, looked up in the user's language.
struct AccountTestTexts {
    QString mailboxOk = QStringLiteral("TEST <Proto> SERVER OK");
    QString mailboxFailed = QStringLiteral("TEST <Proto> SERVER ERROR");
    QString smtpOk = QStringLiteral("TEST SMTP SERVER OK");
    QString smtpFailed = QStringLiteral("TEST SMTP SERVER ERR");
    QString caption = QStringLiteral("TEST INFO");
};

AccountTestTexts accountTestTexts(const i18n::TTranslator *translator);

// How long the test waits for the SMTP server.
inline constexpr int AccountTestSmtpTimeoutMs = 10000;

struct AccountTestResult {
    bool mailboxAnswered = false;
    bool smtpAnswered = false;
    // The two lines for the user, joined with CR LF.
    QString text;
    // Why each server failed, for a log or a command line; empty when it answered.
    QString mailboxProblem;
    QString smtpProblem;
};

// The account test: logs in to the account's mailbox server (and out again) and greets its
// SMTP server, changing nothing on either. Never stops halfway: both servers are always tried.
// Runs on the caller's thread; the caller checks first that no mail client runs.
AccountTestResult testAccount(const MailAccount &account, OutgoingMail &mail, const AccountTestTexts &texts,
                              const OutgoingMail::StopRequest &stop = {});

} // namespace desktop
