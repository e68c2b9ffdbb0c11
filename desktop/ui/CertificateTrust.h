#pragma once

#include "desktop/mail/AccountTest.h"

#include <QString>

#include <optional>

namespace i18n {
class TTranslator;
}

namespace desktop {

// A certificate the account test was refused for, as the trust question shows it.
struct RefusedCertificate {
    QString field;  // where trusting it pins it: "fingerprint" or "smtp_fingerprint"
    QString server; // host:port
    QString reason; // the failure's text, which names the host and why
    net::CertificateInfo certificate;
};

// The mailbox server's refused certificate, else the SMTP server's; none when neither was.
std::optional<RefusedCertificate> refusedCertificate(const MailAccount &account, const AccountTestResult &result);

// The caption and text of the question whether to trust it; English as built.
struct TrustTexts {
    QString caption = QStringLiteral("Trust this certificate");
    QString intro = QStringLiteral("The server <%server> offers a certificate this computer does not trust:");
    QString subject = QStringLiteral("Subject:");
    QString issuer = QStringLiteral("Issuer:");
    QString validity = QStringLiteral("Valid from <%from> until <%until>");
    QString ask = QStringLiteral("Trust this certificate for this account from now on?");
};

// Looked up in the translator's language; English without a translator.
TrustTexts trustTexts(const i18n::TTranslator *translator);

// The question filled in: server, reason, subject, issuer, validity, SHA-256 fingerprint.
QString trustQuestion(const TrustTexts &texts, const RefusedCertificate &refused);

} // namespace desktop
