/*
 * Cuts the body of a multi-line answer into pieces with a LineSplitter and stops at the lone "."
 * line. Each piece goes through take(), which drops a stuffing dot at the start of a line and then
 * hands the piece to the sink, under the stream cap, or to keep(), which builds whole lines and
 * counts them against the answer cap. Once the status leaves NeedMoreData, feed() and finish()
 * return it unchanged.
 */
#include "platform/net/MultiLineParser.h"

namespace net {

namespace {

bool isTerminator(QByteArrayView line, LineBreak lineBreak)
{
    // Only a whole line counts: with CrLf a ".\n" is message text, not the end.
    return line == ".\r\n" || (lineBreak == LineBreak::CrLfOrLf && line == ".\n");
}

// The line end that closes a line's last piece: LF and a CR right before it.
qsizetype lineEndBytes(QByteArrayView piece)
{
    // A piece that ends a line carries its line end, which with CrLfOrLf may be a bare LF.
    return piece.endsWith("\r\n") ? 2 : 1;
}

} // namespace

MultiLineParser::MultiLineParser(DotStuffing dotStuffing, qsizetype pieceBytes, qsizetype maxAnswerBytes)
    : m_dotStuffing(dotStuffing)
    , m_maxAnswerBytes(maxAnswerBytes)
    , m_splitter(pieceBytes)
{
}

MultiLineParser::MultiLineParser(DotStuffing dotStuffing, PieceSink sink, qsizetype pieceBytes,
                                 qint64 maxStreamBytes)
    : m_dotStuffing(dotStuffing)
    , m_sink(std::move(sink))
    , m_maxAnswerBytes(0)
    , m_maxStreamBytes(maxStreamBytes)
    , m_splitter(pieceBytes)
{
}

MultiLineParser::Status MultiLineParser::feed(QByteArrayView bytes)
{
    if (m_status != Status::NeedMoreData)
        return m_status;
    m_splitter.feed(bytes);
    QByteArray piece;
    // Runs until the splitter needs bytes or take() ends the answer TooLarge.
    while (m_status == Status::NeedMoreData) {
        switch (m_splitter.nextPiece(&piece, m_lineBreak)) {
        case LineSplitter::Status::NeedMoreData:
        case LineSplitter::Status::LineTooLong:  // never from nextPiece
            return m_status;
        case LineSplitter::Status::Line:
            // The last piece of a long line can be exactly ".\r\n". Because m_atLineStart is false
            // there, it is kept as text and does not end the answer.
            if (m_atLineStart && isTerminator(piece, m_lineBreak)) {
                m_status = Status::Done;
                return m_status;
            }
            take(std::move(piece), true);
            break;
        case LineSplitter::Status::Piece:
            take(std::move(piece), false);
            break;
        }
    }
    return m_status;
}

MultiLineParser::Status MultiLineParser::finish()
{
    if (m_status == Status::NeedMoreData) {
        m_status = Status::Malformed;
        m_error = QStringLiteral("the answer ended before its terminating line");
    }
    return m_status;
}

void MultiLineParser::take(QByteArray piece, bool endsLine)
{
    // Only the first piece of a line can hold the stuffing dot.
    if (m_atLineStart && m_dotStuffing == DotStuffing::Remove && piece.startsWith('.'))
        piece.remove(0, 1);
    m_atLineStart = endsLine;
    if (!m_sink) {
        keep(piece, endsLine);
        return;
    }
    m_streamedBytes += piece.size();
    // With a cap of 100, pieces of 60 and 50 bytes reach 110, so the second piece never reaches
    // the sink.
    if (m_maxStreamBytes > 0 && m_streamedBytes > m_maxStreamBytes) {
        m_status = Status::TooLarge;
        m_error = QStringLiteral("the server's answer is larger than its cap of %1 bytes").arg(m_maxStreamBytes);
        m_splitter.reset();
        return;
    }
    m_sink(piece);
}

void MultiLineParser::keep(const QByteArray &piece, bool endsLine)
{
    const qsizetype textBytes = endsLine ? piece.size() - lineEndBytes(piece) : piece.size();
    // For example, "ab\r\n" counts 2 + 80 = 82 bytes, so empty lines still add to the cap.
    m_keptBytes += textBytes + (endsLine ? KeptLineOverheadBytes : 0);
    if (m_keptBytes > m_maxAnswerBytes) {
        m_status = Status::TooLarge;
        m_error = QStringLiteral("the server's answer is larger than its cap of %1 bytes").arg(m_maxAnswerBytes);
        m_lines = {};
        m_line = {};
        m_splitter.reset();
        return;
    }
    const bool assembled = !m_line.isEmpty();
    m_line.append(piece.first(textBytes));
    if (!endsLine)
        return;
    // A line put together from pieces has room to grow that nothing will use.
    if (assembled)
        m_line.squeeze();
    m_lines.append(std::exchange(m_line, {}));
}

} // namespace net
