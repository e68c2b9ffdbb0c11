#pragma once

#include "platform/net/Pop3Capabilities.h"
#include "platform/net/SmtpReplies.h"

namespace net {

// The service extensions a server lists in its EHLO reply (RFC 5321 4.1.1.1): every line
// after the first is a keyword with its parameters. Pure: the reply is not trusted. A
// keyword line has the grammar of a CAPA line, so the same reader takes it.
class SmtpExtensions {
public:
    // Nothing offered: no EHLO reply (HELO was used).
    SmtpExtensions() = default;
    static SmtpExtensions fromEhloReply(const SmtpReply &reply);

    bool has(QByteArrayView keyword) const { return m_keywords.has(keyword); }
    QList<QByteArray> parameters(QByteArrayView keyword) const { return m_keywords.arguments(keyword); }
    bool startTls() const { return has("STARTTLS"); }
    bool auth() const { return has("AUTH"); }
    // Whether the AUTH line names the SASL mechanism.
    bool authMechanism(QByteArrayView mechanism) const { return m_keywords.hasArgument("AUTH", mechanism); }

private:
    Pop3Capabilities m_keywords;
};

} // namespace net
