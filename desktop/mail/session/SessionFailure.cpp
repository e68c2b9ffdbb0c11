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

} // namespace desktop
