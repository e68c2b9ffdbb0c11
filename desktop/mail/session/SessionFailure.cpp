#include "desktop/mail/session/SessionFailure.h"

#include "platform/net/PeerText.h"

namespace desktop {

// Why an exchange failed: the server's own status line when it refused (with the client's
// finding about it, such as an XOAUTH2 error status, when there is one), our reason otherwise.
QString sessionFailureText(const net::Pop3Error &error)
{
    if (error.kind() != net::NetError::Kind::Refused || error.serverReply().isEmpty())
        return error.text();
    const QString line = net::peerText(error.serverReply());
    if (line.contains(error.text()) || error.text().startsWith(QLatin1String("the server refused ")))
        return line;
    return QStringLiteral("%1 (%2)").arg(line, error.text());
}

QString notConnectedText()
{
    return QStringLiteral("not connected to a server");
}

QString answerTooLargeText(QByteArrayView commandLine, qsizetype capBytes)
{
    constexpr qsizetype MiB = qsizetype(1) << 20;
    const qsizetype blank = commandLine.indexOf(' ');
    const QString verb = QString::fromLatin1(blank < 0 ? commandLine : commandLine.first(blank));
    const QString cap = capBytes % MiB == 0 ? QStringLiteral("%1 MiB").arg(capBytes / MiB)
                                            : QStringLiteral("%1 bytes").arg(capBytes);
    return QStringLiteral("the server's answer to %1 is larger than %2, the most this program takes of it")
        .arg(verb, cap);
}

} // namespace desktop
