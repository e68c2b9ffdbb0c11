#pragma once

#include "platform/net/LineSplitter.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace net {

// What a line kept in memory costs beyond its text: its slot in the list (with the list's
// room to grow) and the heap block of its bytes with the allocator's own header and
// rounding. Measured at 70 to 76 bytes for lines of 1 to 78 bytes with Qt 6 and glibc; the
// cap of a kept answer counts this for every line, so that an answer of many short or empty
// lines is bounded by what it really takes.
inline constexpr qsizetype KeptLineOverheadBytes = 80;
// Whole answers kept in memory as lines (a message the desktop shows, a listing) stop being
// read beyond this, counted as they are kept; larger ones are streamed to a sink instead.
inline constexpr qsizetype DefaultMaxAnswerBytes = qsizetype(128) * 1024 * 1024;
// A header (TOP n 0) is a few kilobytes; one beyond this is a server's attack or fault.
inline constexpr qsizetype DefaultMaxHeaderBytes = qsizetype(1) * 1024 * 1024;

// What happens to the byte-stuffing of a multi-line answer (a line that begins with "." is
// sent with one more "." in front).
enum class DotStuffing {
    Keep,    // lines exactly as received, stuffed lines with their extra "." (for storing)
    Remove,  // the leading "." of a line that starts with "." removed (for reading)
};

// The body of a POP3 multi-line answer (after its status line): lines of any length up to a
// line that is exactly ".", which ends the answer and is not kept. Pure: bytes are fed as
// they arrive; feeding stops taking lines at the terminating line, and bytes after it are
// not part of the answer.
//
// Two forms: one keeps the lines in memory up to a cap on what they take (their bytes and
// KeptLineOverheadBytes per line): at the line that passes it the answer ends TooLarge, the
// lines are dropped and no further byte is taken (the rest may never end, so the caller
// ends the connection); the other hands the answer to a sink piece by piece and keeps
// nothing, whatever its size.
class MultiLineParser {
public:
    enum class Status { NeedMoreData, Done, TooLarge, Malformed };
    // Receives the answer in pieces (LineSplitter::nextPiece), dot-stuffing handled as asked,
    // line ends as received. Must not throw.
    using PieceSink = std::function<void(QByteArrayView piece)>;

    explicit MultiLineParser(DotStuffing dotStuffing, qsizetype pieceBytes = DefaultMaxLineBytes,
                             qsizetype maxAnswerBytes = DefaultMaxAnswerBytes);
    // maxStreamBytes bounds what goes to the sink (its pieces as handed over): past it the
    // answer ends TooLarge as a kept one does. 0: no bound.
    MultiLineParser(DotStuffing dotStuffing, PieceSink sink, qsizetype pieceBytes = DefaultMaxLineBytes,
                    qint64 maxStreamBytes = 0);

    // Which line end the server's lines have: message text (TOP, RETR) from a server that
    // ends its lines with CR LF is read with LineBreak::CrLf, so that a lone CR or LF stays
    // inside its line and the answer ends only at CR LF "." CR LF. Set before feeding.
    void setLineBreak(LineBreak lineBreak) { m_lineBreak = lineBreak; }

    Status feed(QByteArrayView bytes);
    // No more bytes will come (the connection ended): an answer without its terminating
    // line is malformed.
    Status finish();

    Status status() const { return m_status; }
    // Why the answer is malformed or too large; empty otherwise.
    QString error() const { return m_error; }
    // What the kept lines take, as counted against the cap.
    qsizetype keptBytes() const { return m_keptBytes; }
    // The lines taken so far, without line ends: all of them once Done; none when the answer
    // went beyond its cap or went to a sink.
    const QList<QByteArray> &lines() const { return m_lines; }
    QList<QByteArray> takeLines() { return std::move(m_lines); }

private:
    void take(QByteArray piece, bool endsLine);
    void keep(const QByteArray &piece, bool endsLine);

    DotStuffing m_dotStuffing;
    PieceSink m_sink;
    qsizetype m_maxAnswerBytes;
    qsizetype m_keptBytes = 0;
    qint64 m_maxStreamBytes = 0;
    qint64 m_streamedBytes = 0;
    bool m_atLineStart = true;
    LineBreak m_lineBreak = LineBreak::CrLfOrLf;
    LineSplitter m_splitter;
    QByteArray m_line;  // the kept line that is still coming in
    QList<QByteArray> m_lines;
    Status m_status = Status::NeedMoreData;
    QString m_error;
};

} // namespace net
