#pragma once

#include "desktop/mail/MailAccount.h"
#include "desktop/mail/OutgoingMail.h"

#include <QString>

#include <atomic>
#include <optional>

namespace os {
class MailClientSources;
}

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
    // Added to the SMTP line when the server greeted but the connection stayed in plain
    // text under "auto" (the process run logs the same text).
    QString smtpUnencrypted = QStringLiteral("Not encrypted: the SMTP server offers no STARTTLS");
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
    // The certificate a server offered that is neither trusted by the system nor pinned,
    // for the user to trust (pin) or not.
    std::optional<net::CertificateInfo> mailboxCertificate;
    std::optional<net::CertificateInfo> smtpCertificate;
};

// The test's lines for a message box: each server that failed with why (as the command line
// prints it) after its line.
QString accountTestMessage(const AccountTestResult &result);

// The account test: logs in to the account's mailbox server (and out again) and greets its
// SMTP server, changing nothing on either. Never stops halfway: both servers are always tried.
// Runs on the caller's thread; the caller checks first that no mail client runs.
AccountTestResult testAccount(const MailAccount &account, OutgoingMail &mail, const AccountTestTexts &texts,
                              const OutgoingMail::StopRequest &stop = {});

// The account test as a run of its own (BackgroundRun): refuses to test while a mail client
// runs, then tests through the SMTP client with the test's SMTP wait. run() is synchronous;
// requestStop may come from any thread and ends a wait for a server.
class AccountTestRun {
public:
    struct Outcome {
        // The mail client that runs: nothing was tested.
        std::optional<QString> runningMailClient;
        // The test ended early by an error (out of memory, say): why. Nothing else holds then.
        std::optional<QString> failure;
        AccountTestResult result;
    };

    // The sources outlive the run.
    AccountTestRun(MailAccount account, AccountTestTexts texts, const os::MailClientSources &mailClients);

    Outcome run();
    // What run() comes to when it throws (BackgroundRun's guard).
    static Outcome failedBy(const QString &reason) { return {std::nullopt, reason, {}}; }
    void requestStop() { m_stop = true; }

private:
    MailAccount m_account;
    AccountTestTexts m_texts;
    const os::MailClientSources &m_mailClients;
    std::atomic<bool> m_stop{false};
};

} // namespace desktop
