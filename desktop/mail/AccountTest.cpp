#include "desktop/mail/AccountTest.h"

#include "desktop/mail/SmtpOutgoingMail.h"
#include "i18n/Translator.h"
#include "platform/os/MailClients.h"

namespace desktop {

AccountTestTexts accountTestTexts(const i18n::TTranslator *translator)
{
    AccountTestTexts t;
    if (!translator)
        return t;
    t.mailboxOk = translator->Translate(QStringLiteral("POP3_SERVER_OK"), t.mailboxOk);
    t.mailboxFailed = translator->Translate(QStringLiteral("POP3_SERVER_ERR"), t.mailboxFailed);
    t.smtpOk = translator->Translate(QStringLiteral("SMTP_SERVER_OK"), t.smtpOk);
    t.smtpFailed = translator->Translate(QStringLiteral("SMTP_SERVER_ERR"), t.smtpFailed);
    t.smtpUnencrypted = translator->Translate(QStringLiteral("Unencrypted_Smtp_Session"), t.smtpUnencrypted);
    t.caption = translator->Translate(QStringLiteral("TEST_INFO"), t.caption);
    return t;
}

AccountTestResult testAccount(const MailAccount &account, OutgoingMail &mail, const AccountTestTexts &texts,
                              const OutgoingMail::StopRequest &stop)
{
    AccountTestResult result;
    const std::unique_ptr<TPOP3Send> session =
        prepareSession(account, TPOP3Send().Timeout, stop, result.mailboxProblem);
    if (session) {
        result.mailboxAnswered = session->Login();
        if (result.mailboxAnswered)
            session->Logout();
        else
            result.mailboxProblem = session->ResultString();
        result.mailboxCertificate = session->LastCertificate();
    }
    QString text = result.mailboxAnswered ? texts.mailboxOk : texts.mailboxFailed;
    text.replace(QStringLiteral("<Proto>"), account.proto);

    MailReply reply;
    const std::unique_ptr<OutgoingConnection> connection = mail.connect(smtpServerOf(account, stop), stop, reply);
    result.smtpAnswered = connection != nullptr;
    QString smtpLine = result.smtpAnswered ? texts.smtpOk : texts.smtpFailed;
    if (connection) {
        if (connection->leftUnencrypted())
            smtpLine += QStringLiteral(" (%1)").arg(texts.smtpUnencrypted);
        connection->quit();
    } else {
        result.smtpProblem = reply.text;
    }
    result.smtpCertificate = reply.certificate;
    result.text = text + QStringLiteral("\r\n") + smtpLine;
    return result;
}

QString accountTestMessage(const AccountTestResult &result)
{
    const QString lineBreak = QStringLiteral("\r\n");
    QStringList lines = result.text.split(lineBreak);
    const QString problems[] = {result.mailboxProblem, result.smtpProblem};
    for (qsizetype line = 0; line < lines.size() && line < qsizetype(std::size(problems)); ++line)
        if (!problems[line].isEmpty())
            lines[line] += QStringLiteral(": ") + problems[line];
    return lines.join(lineBreak);
}

AccountTestRun::AccountTestRun(MailAccount account, AccountTestTexts texts, const os::MailClientSources &mailClients)
    : m_account(std::move(account)), m_texts(std::move(texts)), m_mailClients(mailClients)
{
}

AccountTestRun::Outcome AccountTestRun::run()
{
    Outcome outcome;
    outcome.runningMailClient = os::CheckMailClientClosed(m_mailClients);
    if (outcome.runningMailClient)
        return outcome;
    SmtpOutgoingMail mail(AccountTestSmtpTimeoutMs);
    outcome.result = testAccount(m_account, mail, m_texts, [this] { return m_stop.load(); });
    return outcome;
}

} // namespace desktop
