#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace net {

// 64 KiB is far beyond any protocol line we speak (POP3 allows 512 bytes) and still small
// enough that a peer streaming a line without end cannot make us grow memory.
inline constexpr qsizetype DefaultMaxLineBytes = 64 * 1024;

enum class LineEnd {
    Strip,  // the line without its LF and a CR right before it
    Keep,   // the line with the line end exactly as it arrived
};

// Which bytes end a line. Message text ends its lines only at CR LF, so that a lone CR or a
// lone LF inside a line reaches the mailbox as the server sent it; a reply line (status,
// listing, SMTP reply) may also end at a bare LF, as some servers send them.
enum class LineBreak {
    CrLfOrLf,  // a bare LF ends a line too (a CR right before it belongs to the line end)
    CrLf,      // only CR LF; a lone CR or LF is part of the line
};

// The user-facing text for a line beyond the cap.
QString lineTooLongText(qsizetype maxLineBytes);

// Cuts a byte stream into lines ended by LF (a CR before the LF belongs to the line end), or
// for nextPiece(LineBreak::CrLf) only by CR LF. Pure: bytes are fed as they arrive and next() says whether a whole line is there. A line
// whose text (without its line end) is longer than maxLineBytes is an error for next(),
// found as soon as the bytes show it, so a line without end never buffers more than the cap
// and a few bytes; once found, the splitter stays in that state. nextPiece() reads lines of
// any length instead, handing a long one out in pieces of the cap.
class LineSplitter {
public:
    enum class Status { Line, NeedMoreData, LineTooLong, Piece };

    explicit LineSplitter(qsizetype maxLineBytes = DefaultMaxLineBytes);

    void feed(QByteArrayView bytes);
    // On Line, *line holds the next line; otherwise *line is left alone.
    Status next(LineEnd lineEnd, QByteArray *line);
    // For text whose lines may be of any length (a message): Line with the next line and its
    // line end as received, or Piece with the next bytes of a line known to be longer than
    // the cap (a cap below 2 counts as 2): the cap's worth, one byte less when that would end
    // in CR, so that a CR LF pair always arrives in one piece. Where the pieces are cut
    // depends on the line alone, not on how its bytes were fed.
    Status nextPiece(QByteArray *piece, LineBreak lineBreak = LineBreak::CrLfOrLf);
    // Forgets every byte fed and a line found too long: the start of a new stream.
    void reset();

    qsizetype maxLineBytes() const { return m_maxLineBytes; }
    // Whether bytes were fed that no line or piece has taken yet.
    bool hasUnreadBytes() const { return m_buffer.size() > m_start; }

private:
    Status failTooLong();
    qsizetype findLineFeed(LineBreak lineBreak);
    QByteArray take(qsizetype bytes);
    void dropTakenBytes();

    QByteArray m_buffer;
    qsizetype m_start = 0;    // first byte not yet returned
    qsizetype m_scanned = 0;  // bytes from m_start known to hold no line end of m_scannedFor
    LineBreak m_scannedFor = LineBreak::CrLfOrLf;
    qsizetype m_maxLineBytes;
    bool m_tooLong = false;
};

} // namespace net
