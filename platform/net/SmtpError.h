#pragma once

#include "platform/net/NetError.h"
#include "platform/net/SmtpReplies.h"

namespace net {

// A failed SMTP exchange: a reply of the server other than the one the command needs (kind
// Refused, the text is the reply's last line and reply() the whole reply), a reply that breaks
// the protocol, or a transport failure passed on with its kind and text.
class SmtpError : public NetError {
public:
    SmtpError(Kind kind, const QString &text, const SmtpReply &reply = {});

    // The reply that failed the command; code 0 and no lines when none arrived whole.
    const SmtpReply &reply() const { return m_reply; }

private:
    SmtpReply m_reply;
};

} // namespace net
