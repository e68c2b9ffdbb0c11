#pragma once

#include "platform/net/LineSplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// Pure readers of SMTP replies (RFC 5321 4.2): one or more lines that each begin with the
// same three-digit code, "-" after the code on every line but the last.
namespace net {

// A reply line of RFC 5321 holds at most 512 bytes; a few times that leaves room for servers
// that ignore the rule and still bounds what a hostile one makes us keep.
inline constexpr qsizetype SmtpReplyMaxLineBytes = 4096;
// An EHLO reply, the longest any server sends, names a few dozen extensions.
inline constexpr int SmtpReplyMaxLines = 200;
inline constexpr qsizetype SmtpReplyMaxBytes = 64 * 1024;

struct SmtpReply {
    int code = 0;
    // Every line as received, code included, without its line end.
    QList<QByteArray> lines;

    // The lines' texts after the code and its separator, joined with LF.
    QByteArray text() const;
    // "2yz": the command was carried out.
    bool isPositive() const { return code >= 200 && code < 300; }
};

// Reads one reply from the bytes as they arrive. A line must begin with a code (first digit 2
// to 5) followed by "-", a blank or the line's end, and carry the first line's code. A line,
// the number of lines or the whole reply beyond its cap ends it TooLarge as soon as the
// bytes show it, so a reply without end never buffers more than a cap. Bytes after the
// reply's last line are not part of it.
class SmtpReplyParser {
public:
    enum class Status { NeedMoreData, Done, Malformed, TooLarge };

    explicit SmtpReplyParser(qsizetype maxLineBytes = SmtpReplyMaxLineBytes, int maxLines = SmtpReplyMaxLines,
                             qsizetype maxReplyBytes = SmtpReplyMaxBytes);

    Status feed(QByteArrayView bytes);

    Status status() const { return m_status; }
    // Why the reply is malformed or too large; empty otherwise.
    QString error() const { return m_error; }
    // The lines taken so far; the whole reply once Done.
    const SmtpReply &reply() const { return m_reply; }

private:
    Status takeLine(const QByteArray &line);
    Status fail(Status status, const QString &error);

    LineSplitter m_splitter;
    int m_maxLines;
    qsizetype m_maxReplyBytes;
    qsizetype m_replyBytes = 0;
    SmtpReply m_reply;
    Status m_status = Status::NeedMoreData;
    QString m_error;
};

} // namespace net
