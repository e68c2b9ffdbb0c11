// The line and multi-line readers of every protocol client: whatever the bytes and however
// they are cut, the reader ends in the same state with the same lines, and never keeps a
// line beyond its cap.
#include "fuzz/FuzzInput.h"
#include "platform/net/LineSplitter.h"
#include "platform/net/MultiLineParser.h"

namespace {

struct LinesRead {
    QList<QByteArray> lines;
    bool tooLong = false; // the splitter stays so once it found a line beyond its cap
    bool operator==(const LinesRead &) const = default;
};

// Takes every line or piece the splitter has ready.
void drain(net::LineSplitter &splitter, bool pieces, LinesRead &read)
{
    // Loops until the splitter needs more bytes; a too-long line ends the drain and is recorded
    // instead of retried.
    for (;;) {
        QByteArray line;
        const net::LineSplitter::Status status
            = pieces ? splitter.nextPiece(&line) : splitter.next(net::LineEnd::Keep, &line);
        if (status == net::LineSplitter::Status::NeedMoreData)
            return;
        if (status == net::LineSplitter::Status::LineTooLong) {
            read.tooLong = true;
            return;
        }
        // With LineEnd::Keep the ending stays on the line, hence the two bytes for CR LF allowed
        // above the cap.
        fuzzing::check(line.size() <= splitter.maxLineBytes() + 2, "a line beyond the cap was kept");
        read.lines << line;
    }
}

// Runs one splitter over the bytes, either in a single feed or cut by pattern, so the two results
// can be compared. Once a too-long line is seen, no more bytes are fed.
LinesRead splitLines(QByteArrayView bytes, qsizetype cap, bool pieces, quint8 pattern, bool whole)
{
    net::LineSplitter splitter(cap);
    LinesRead read;
    auto feed = [&](QByteArrayView piece) {
        if (read.tooLong)
            return;
        splitter.feed(piece);
        drain(splitter, pieces, read);
    };
    if (whole)
        feed(bytes);
    else
        fuzzing::feedInPieces(bytes, pattern, feed);
    return read;
}

struct AnswerRead {
    int status = 0;
    QList<QByteArray> lines;
    QByteArray streamed;
    bool operator==(const AnswerRead &) const = default;
};

// Reads one multi-line answer, either into the parser's kept lines (capped at cap) or streamed to
// a sink in pieces of pieceBytes. Feeding stops once the parser leaves NeedMoreData.
AnswerRead readAnswer(QByteArrayView bytes, net::DotStuffing stuffing, qsizetype pieceBytes, qsizetype cap,
                      bool toSink, quint8 pattern, bool whole)
{
    AnswerRead read;
    std::unique_ptr<net::MultiLineParser> parser;
    if (toSink)
        parser = std::make_unique<net::MultiLineParser>(
            stuffing, [&read](QByteArrayView piece) { read.streamed += piece; }, pieceBytes);
    else
        parser = std::make_unique<net::MultiLineParser>(stuffing, pieceBytes, cap);
    auto feed = [&](QByteArrayView piece) {
        if (parser->status() == net::MultiLineParser::Status::NeedMoreData)
            parser->feed(piece);
    };
    if (whole)
        feed(bytes);
    else
        fuzzing::feedInPieces(bytes, pattern, feed);
    // finish is called only when the bytes ran out before the answer ended; otherwise the status
    // reached while feeding stands.
    read.status = int(parser->status() == net::MultiLineParser::Status::NeedMoreData ? parser->finish()
                                                                                      : parser->status());
    read.lines = parser->lines();
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const quint8 pattern = input.takeByte();
    // The line cap ranges from 2 to 65 bytes; for example, a third byte of 70 gives 2 + 70 % 64 =
    // 8.
    const qsizetype cap = 2 + input.takeByte() % 64;
    const QByteArrayView bytes = input.rest();

    const bool pieces = choice & 1;
    fuzzing::check(splitLines(bytes, cap, pieces, pattern, true) == splitLines(bytes, cap, pieces, pattern, false),
                   "the lines depend on how the bytes were cut");

    const auto stuffing = (choice & 2) ? net::DotStuffing::Keep : net::DotStuffing::Remove;
    const bool toSink = choice & 4;
    // choice >> 3 is 0 to 31, so the answer's cap runs from 1 to 497; for example, choice 44 gives
    // 5 * 16 + 1 = 81.
    const qsizetype answerCap = 1 + qsizetype(choice >> 3) * 16;
    // The splitter's cap also serves as the piece size of the streamed answer.
    const AnswerRead whole = readAnswer(bytes, stuffing, cap, answerCap, toSink, pattern, true);
    const AnswerRead cut = readAnswer(bytes, stuffing, cap, answerCap, toSink, pattern, false);
    fuzzing::check(whole.status == cut.status && whole.lines == cut.lines,
                   "the answer depends on how the bytes were cut");
    return 0;
}
