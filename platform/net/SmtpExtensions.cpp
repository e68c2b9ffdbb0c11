/*
 * Turns an EHLO reply into its extension keywords by dropping the code prefix of every line after
 * the first and reading what is left as CAPA lines.
 */
#include "platform/net/SmtpExtensions.h"

namespace net {

namespace {

// "250-" or "250 " before a line's text.
constexpr qsizetype ReplyPrefixBytes = 4;

} // namespace

SmtpExtensions SmtpExtensions::fromEhloReply(const SmtpReply &reply)
{
    QList<QByteArray> keywordLines;
    for (qsizetype i = 1; i < reply.lines.size(); ++i)
        keywordLines.append(reply.lines[i].mid(ReplyPrefixBytes));
    SmtpExtensions extensions;
    extensions.m_keywords = Pop3Capabilities::fromLines(keywordLines);
    return extensions;
}

} // namespace net
