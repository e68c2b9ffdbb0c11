/*
 * Reads SMTP replies line by line: feed passes bytes to a LineSplitter that strips line ends, and
 * takeLine checks each line's code, its match with the first line's code and the caps, until a
 * line without "-" after its code ends the reply. A failure records its status and message through
 * fail, and every later feed returns that status unchanged. text() rebuilds a reply's text by
 * dropping each line's code and separator.
 */
#include "platform/net/SmtpReplies.h"

#include "platform/net/PeerText.h"

namespace net {

namespace {

// Counted per line on top of its text, so that a reply of bare codes is bounded too.
constexpr qsizetype LineEndBytes = 2;
constexpr qsizetype CodeDigits = 3;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The code of a reply line, or 0 when the line does not begin with one.
int replyCode(QByteArrayView line)
{
    // A first digit outside 2 to 5 gives 0, so "199 x" and "600" are rejected, as is any line of
    // fewer than three digits.
    if (line.size() < CodeDigits || line[0] < '2' || line[0] > '5' || !isDigit(line[1]) || !isDigit(line[2]))
        return 0;
    // A fourth byte other than "-" or a blank means the digits run on, so "2500" gives 0; a bare
    // "250" is a valid last line.
    if (line.size() > CodeDigits && line[CodeDigits] != '-' && line[CodeDigits] != ' ')
        return 0;
    return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

bool continues(QByteArrayView line)
{
    // A bare three-byte code has no separator, so it ends the reply.
    return line.size() > CodeDigits && line[CodeDigits] == '-';
}

} // namespace

QByteArray SmtpReply::text() const
{
    QList<QByteArray> texts;
    for (const QByteArray &line : lines)
        texts.append(line.mid(CodeDigits + 1));
    return texts.join('\n');
}

SmtpReplyParser::SmtpReplyParser(qsizetype maxLineBytes, int maxLines, qsizetype maxReplyBytes)
    : m_splitter(maxLineBytes)
    , m_maxLines(maxLines)
    , m_maxReplyBytes(maxReplyBytes)
{
}

SmtpReplyParser::Status SmtpReplyParser::feed(QByteArrayView bytes)
{
    // Once Done or failed, later bytes never reach the splitter and the status stays as it is.
    if (m_status != Status::NeedMoreData)
        return m_status;
    m_splitter.feed(bytes);
    QByteArray line;
    for (;;) {
        switch (m_splitter.next(LineEnd::Strip, &line)) {
        case LineSplitter::Status::NeedMoreData:
            return m_status;
        case LineSplitter::Status::LineTooLong:
            return fail(Status::TooLarge, QStringLiteral("the server sent a reply line longer than %1 bytes")
                                              .arg(m_splitter.maxLineBytes()));
        case LineSplitter::Status::Piece:  // never from next()
            return fail(Status::Malformed, QStringLiteral("a reply line came in pieces"));
        case LineSplitter::Status::Line:
            if (takeLine(line) != Status::NeedMoreData)
                return m_status;
            break;
        }
    }
}

SmtpReplyParser::Status SmtpReplyParser::takeLine(const QByteArray &line)
{
    const int code = replyCode(line);
    if (code == 0)
        return fail(Status::Malformed, QStringLiteral("unexpected reply from the server: %1").arg(peerText(line)));
    // Every line after the first must repeat its code: "250-a" followed by "251 b" is Malformed.
    if (!m_reply.lines.isEmpty() && code != m_reply.code)
        return fail(Status::Malformed, QStringLiteral("a reply line of the server changes the code %1: %2")
                                           .arg(m_reply.code)
                                           .arg(peerText(line)));
    // Counted before the check, so the line that crosses the byte cap fails instead of being kept;
    // with the default caps the 201st line fails on the line count.
    m_replyBytes += line.size() + LineEndBytes;
    if (m_reply.lines.size() >= m_maxLines || m_replyBytes > m_maxReplyBytes)
        return fail(Status::TooLarge, QStringLiteral("the server sent a reply of more than %1 lines or %2 bytes")
                                          .arg(m_maxLines)
                                          .arg(m_maxReplyBytes));
    m_reply.code = code;
    m_reply.lines.append(line);
    if (!continues(line))
        m_status = Status::Done;
    return m_status;
}

SmtpReplyParser::Status SmtpReplyParser::fail(Status status, const QString &error)
{
    m_status = status;
    m_error = error;
    return m_status;
}

} // namespace net
