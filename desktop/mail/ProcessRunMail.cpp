// The mail a process run sends before a row's deletion: the fake delivery failure to the
// sender (action 3) and the header copy to the account's owner (action 4).
#include "desktop/mail/ProcessRun.h"

#include "desktop/mail/FilteredHeaderCopy.h"
#include "filter/Filter.h"
#include "filter/FilteredMarker.h"
#include "filter/RawHeaderFields.h"
#include "platform/secrets/Secrets.h"

#include <QRandomGenerator>

namespace desktop {

namespace {

const QString CrLf = QStringLiteral("\r\n");

QString joinedLines(const QList<QByteArray> &lines)
{
    QStringList text;
    for (const QByteArray &line : lines)
        text.append(QString::fromUtf8(line));
    return text.join(CrLf);
}

// A Message-ID for a copy of a header that has none: the digest needs one, and a server on
// the way must not add another.
QByteArray freshMessageId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return '<' + QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex() + "@sorvex.invalid>";
}

} // namespace

QString ProcessRun::mailedKey(const ProcessRow &row) const
{
    return QStringLiteral("%1:%2").arg(row.accountId).arg(row.serverNumber);
}

// Ends the entry of a row's mail: done, or failed with why (the row is then kept, and the
// text returned says why).
QString ProcessRun::mailEntryDone(int entry, const ProcessRow &row, const QString &unsent, const QString &whyNot)
{
    if (!whyNot.isEmpty()) {
        m_log.failed(entry, whyNot);
        return unsent + whyNot;
    }
    m_mailed.insert(mailedKey(row));
    m_log.done(entry);
    return {};
}

QString ProcessRun::sendErrorMessage(const MailAccount &account, const ProcessRow &row)
{
    const int entry = m_log.add(m_snapshot.texts.errorMessage);
    const QString whyNot = m_mailed.contains(mailedKey(row)) ? QString() : mailErrorMessage(account, row);
    return mailEntryDone(entry, row, QStringLiteral("the error message was not sent: "), whyNot);
}

// The whole message goes with the failure, through a connection of its own; a message that
// does not arrive whole is never sent in part.
QString ProcessRun::mailErrorMessage(const MailAccount &account, const ProcessRow &row)
{
    if (account.smtpHost.trimmed().isEmpty())
        return QStringLiteral("the account \"%1\" has no SMTP server").arg(account.description);
    if (!m_session->Retr(row.serverNumber))
        return QStringLiteral("the message could not be fetched whole: ") + m_session->ResultString();
    const MailReply reply = sendDeliveryFailure(account, row, joinedLines(m_session->FullResult()));
    return reply.ok ? QString() : reply.text;
}

MailReply ProcessRun::sendDeliveryFailure(const MailAccount &account, const ProcessRow &row,
                                          const QString &messageText)
{
    MailReply reply;
    const std::unique_ptr<OutgoingConnection> connection = connectSmtp(account, reply);
    if (!connection)
        return reply;
    DeliveryFailure failure;
    failure.senderAddress = filter::TFilter::SenderAddress(row.from);
    failure.date = row.date;
    failure.accountHost = account.host;
    failure.accountLogin = account.login;
    failure.messageText = messageText;
    reply = connection->send(QStringLiteral("MAILER-DAEMON@") + account.host, {failure.senderAddress},
                             m_services.deliveryFailure(failure));
    connection->quit();
    return reply;
}

// A connection that stayed in plain text under "auto" carries no login, but the mail it
// carries can be read on the way: said once per connection, below the mail's entry.
std::unique_ptr<OutgoingConnection> ProcessRun::connectSmtp(const MailAccount &account, MailReply &reply)
{
    const auto stop = [this] { return stopped(); };
    std::unique_ptr<OutgoingConnection> connection = m_services.mail.connect(smtpServerOf(account, stop), stop, reply);
    if (connection && connection->leftUnencrypted())
        m_log.add(m_snapshot.texts.unencryptedSmtp);
    return connection;
}

QString ProcessRun::sendHeaderCopy(const MailAccount &account, const ProcessRow &row)
{
    const int entry = m_log.add(m_snapshot.texts.headerEntry);
    const QString whyNot = m_mailed.contains(mailedKey(row)) ? QString() : mailHeaderCopy(account, row);
    return mailEntryDone(entry, row, QStringLiteral("the header copy was not sent: "), whyNot);
}

// The copy goes to the account's own address over the run's one copy connection, made from
// the header the server holds now (the message was found again), with the marker and its
// digest. A copy that fails drops the connection: the next one starts afresh, so that one
// refused copy leaves no transaction open for the others.
QString ProcessRun::mailHeaderCopy(const MailAccount &account, const ProcessRow &row)
{
    const QString recipient = account.email.trimmed();
    if (recipient.isEmpty())
        return QStringLiteral("the account \"%1\" has no e-mail address").arg(account.description);
    QString whyNot;
    const QString text = headerCopyText(account, row, whyNot);
    if (!whyNot.isEmpty())
        return whyNot;
    MailReply reply;
    if (!m_copyConnection) {
        m_copyConnection = connectSmtp(account, reply);
        if (!m_copyConnection)
            return reply.text;
    }
    reply = m_copyConnection->send(filter::TFilter::SenderAddress(row.from), {recipient}, text);
    if (reply.ok)
        return {};
    m_copyConnection->quit();
    m_copyConnection.reset();
    return reply.text;
}

QString ProcessRun::headerCopyText(const MailAccount &account, const ProcessRow &row, QString &whyNot)
{
    if (!m_session->Top(row.serverNumber, 0)) {
        whyNot = QStringLiteral("the header could not be fetched: ") + m_session->ResultString();
        return {};
    }
    QList<QByteArray> lines = m_session->FullResult();
    if (const qsizetype blank = lines.indexOf(QByteArray()); blank >= 0)
        lines.resize(blank);
    QByteArray messageId = filter::rawFieldValue(lines, "Message-ID");
    if (messageId.isEmpty()) {
        messageId = freshMessageId();
        lines.prepend("Message-ID: " + messageId);
    }
    try {
        const QString digestLine = filter::markerDigestLine(account.dataFolder, messageId);
        return filteredHeaderCopy(lines, {filter::FilteredMarkerLine, digestLine});
    } catch (const secrets::SecretError &error) {
        whyNot = QString::fromUtf8(error.what());
        return {};
    }
}

} // namespace desktop
