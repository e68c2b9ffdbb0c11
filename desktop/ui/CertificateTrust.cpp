/*
 * Turns a refused account test into the question whether to trust the server's certificate.
 * refusedCertificate picks the refused certificate and the settings field a trust would pin it in,
 * trustTexts fetches the question's phrases from a translator, and trustQuestion fills their
 * placeholders with the server, the validity dates and the fingerprint and joins the pieces one
 * per line.
 */
#include "desktop/ui/CertificateTrust.h"

#include "i18n/Placeholders.h"
#include "i18n/Translator.h"

#include <QLocale>

namespace desktop {

namespace {

QString dateText(const QDateTime &time)
{
    // Converted to local time first, then written in the default locale's short format.
    return QLocale().toString(time.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

std::optional<RefusedCertificate> refusedCertificate(const MailAccount &account, const AccountTestResult &result)
{
    // Only the host is trimmed: host " mx " with port 995 gives "mx:995".
    const auto server = [](const QString &host, int port) { return QStringLiteral("%1:%2").arg(host.trimmed()).arg(port); };
    // The mailbox certificate is checked first, so when both servers refused, only the mailbox one
    // is asked about, and its pin goes to "fingerprint".
    if (result.mailboxCertificate) {
        return RefusedCertificate{QStringLiteral("fingerprint"), server(account.host, account.port),
                                  result.mailboxProblem, *result.mailboxCertificate};
    }
    if (result.smtpCertificate) {
        return RefusedCertificate{QStringLiteral("smtp_fingerprint"), server(account.smtpHost, account.smtpPort),
                                  result.smtpProblem, *result.smtpCertificate};
    }
    return std::nullopt;
}

TrustTexts trustTexts(const i18n::TTranslator *translator)
{
    TrustTexts t;
    // Each lookup passes the English default as its fallback, so a key the translator lacks keeps
    // the built-in text.
    if (!translator)
        return t;
    t.caption = translator->Translate(QStringLiteral("TrustCertificate.Caption"), t.caption);
    t.intro = translator->Translate(QStringLiteral("TrustCertificate.Intro"), t.intro);
    t.subject = translator->Translate(QStringLiteral("TrustCertificate.Subject"), t.subject);
    t.issuer = translator->Translate(QStringLiteral("TrustCertificate.Issuer"), t.issuer);
    t.validity = translator->Translate(QStringLiteral("TrustCertificate.Validity"), t.validity);
    t.ask = translator->Translate(QStringLiteral("TrustCertificate.Ask"), t.ask);
    return t;
}

// Lines of their own, so that each text is translated alone.
QString trustQuestion(const TrustTexts &texts, const RefusedCertificate &refused)
{
    const net::CertificateInfo &info = refused.certificate;
    // Two passes, one per placeholder, on the translated validity text.
    QString validity = i18n::fillPlaceholder(texts.validity, QStringLiteral("from"), dateText(info.notBefore));
    validity = i18n::fillPlaceholder(validity, QStringLiteral("until"), dateText(info.notAfter));
    // The empty strings become blank lines that set the certificate details apart from the intro
    // and from the final question; the fingerprint's hex is turned back into bytes before
    // fingerprintText writes it.
    const QStringList lines = {
        i18n::fillPlaceholder(texts.intro, QStringLiteral("server"), refused.server),
        refused.reason,
        QString(),
        texts.subject + u' ' + info.subject,
        texts.issuer + u' ' + info.issuer,
        validity,
        QStringLiteral("SHA-256: ") + net::fingerprintText(QByteArray::fromHex(info.sha256Hex)),
        QString(),
        texts.ask,
    };
    return lines.join(u'\n');
}

} // namespace desktop
