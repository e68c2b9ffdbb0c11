// What the proxy's server sends of a message file for RETR and TOP, decided piece by piece:
// the same bytes, ending and size however the file is cut, never more than the file, and no
// terminating line inside the message even for a client that splits lines at every LF.
#include "fuzz/FuzzInput.h"
#include "proxy/MessageExcerpt.h"

namespace {

struct Excerpt {
    qsizetype taken = 0;
    QByteArray reply;
    bool complete = false;
    QByteArray ending;
    qint64 unstuffed = 0;
    bool operator==(const Excerpt &) const = default;
};

Excerpt excerptOf(QByteArrayView file, int bodyLines, quint8 pattern, bool whole)
{
    proxy::MessageExcerpt excerpt(bodyLines);
    Excerpt result;
    auto take = [&](QByteArrayView piece) {
        if (excerpt.complete())
            return;
        const qsizetype n = excerpt.take(piece, &result.reply);
        fuzzing::check(n >= 0 && n <= piece.size(), "took more than the piece");
        fuzzing::check(n == piece.size() || excerpt.complete(), "stopped short of a piece while not complete");
        result.taken += n;
    };
    if (whole)
        take(file);
    else
        fuzzing::feedInPieces(file, pattern, take);
    result.complete = excerpt.complete();
    result.ending = excerpt.ending();
    result.unstuffed = excerpt.unstuffedBytes();
    return result;
}

// Where a client that cuts lines at every LF, as Python's poplib does (a CR LF or an LF
// ends a line, a CR that begins a line is dropped), finds the terminating "." line: the
// number of the line, or -1.
qsizetype lfClientEnd(const QByteArray &bytes)
{
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        else if (line.startsWith('\r'))
            line.remove(0, 1);
        if (line == ".")
            return i;
    }
    return -1;
}

// The file's lines as the collector stored them: each ended by CR LF (the last one maybe not).
QList<QByteArray> wholeLines(QByteArrayView file)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype end; (end = file.indexOf("\r\n", start)) >= 0; start = end + 2)
        lines.append(file.sliced(start, end - start).toByteArray());
    lines.append(file.sliced(start).toByteArray());
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const quint8 pattern = input.takeByte();
    const int bodyLines = choice < 32 ? proxy::MessageExcerpt::WholeMessage : choice % 5;
    const QByteArrayView file = input.rest();

    const Excerpt whole = excerptOf(file, bodyLines, pattern, true);
    fuzzing::check(whole == excerptOf(file, bodyLines, pattern, false), "the excerpt depends on how the file is read");
    fuzzing::check(whole.unstuffed <= whole.taken, "a size beyond the bytes taken");
    if (bodyLines == proxy::MessageExcerpt::WholeMessage)
        fuzzing::check(whole.taken == file.size(), "RETR left part of the file out");
    fuzzing::check(whole.ending.endsWith(".\r\n"), "an excerpt without its terminating line");
    // Files the collector stores are stuffed, so none holds a line of a lone "."; in those,
    // a client that splits at every LF must find the end only at the end.
    if (!wholeLines(file).contains(".")) {
        const QByteArray sent = whole.reply + whole.ending;
        fuzzing::check(lfClientEnd(sent) == sent.count('\n') - 1,
                       "a client that splits at LF finds the end inside the message");
    }
    return 0;
}
