// What the proxy's server sends of a message file for RETR and TOP, decided piece by piece:
// the same bytes, ending and size however the file is cut, never more than the file.
#include "fuzz/FuzzInput.h"
#include "proxy/MessageExcerpt.h"

namespace {

struct Excerpt {
    qsizetype taken = 0;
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
        const qsizetype n = excerpt.take(piece);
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
    return 0;
}
