/*
 * A NetError that also carries the failing status line and the lines read before an answer broke
 * off.
 */
#include "platform/net/Pop3Error.h"

namespace net {

Pop3Error::Pop3Error(Kind kind, const QString &text, const QByteArray &serverReply,
                     const QList<QByteArray> &partialLines)
    : NetError(kind, text)
    , m_serverReply(serverReply)
    , m_partialLines(partialLines)
{
}

} // namespace net
