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

// The user-facing text for a line beyond the cap.
QString lineTooLongText(qsizetype maxLineBytes);

// Cuts a byte stream into lines ended by LF (a CR before the LF belongs to the line end).
// Pure: bytes are fed as they arrive and next() says whether a whole line is there. A line
// whose text (without its line end) is longer than maxLineBytes is an error, found as soon
// as the bytes show it, so a line without end never buffers more than the cap and a few
// bytes; once found, the splitter stays in that state.
class LineSplitter {
public:
    enum class Status { Line, NeedMoreData, LineTooLong };

    explicit LineSplitter(qsizetype maxLineBytes = DefaultMaxLineBytes);

    void feed(QByteArrayView bytes);
    // On Line, *line holds the next line; otherwise *line is left alone.
    Status next(LineEnd lineEnd, QByteArray *line);
    // Forgets every byte fed and a line found too long: the start of a new stream.
    void reset();

    qsizetype maxLineBytes() const { return m_maxLineBytes; }

private:
    Status failTooLong();
    void dropTakenBytes();

    QByteArray m_buffer;
    qsizetype m_start = 0;    // first byte not yet returned
    qsizetype m_scanned = 0;  // bytes from m_start known to hold no LF
    qsizetype m_maxLineBytes;
    bool m_tooLong = false;
};

} // namespace net
