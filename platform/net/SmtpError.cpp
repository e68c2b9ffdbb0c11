/*
 * Keeps the failing reply beside the NetError's kind and text.
 */
#include "platform/net/SmtpError.h"

namespace net {

SmtpError::SmtpError(Kind kind, const QString &text, const SmtpReply &reply)
    : NetError(kind, text)
    , m_reply(reply)
{
}

} // namespace net
