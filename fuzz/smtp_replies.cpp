// SMTP reply reading and the EHLO extension list: the same reply whatever the cuts, caps held.
#include "fuzz/FuzzInput.h"
#include "platform/net/SmtpExtensions.h"
#include "platform/net/SmtpReplies.h"

namespace {

// What one read of a reply comes to, compared field by field through the defaulted ==.
struct ReplyRead {
    int status = 0;
    int code = 0;
    QList<QByteArray> lines;
    bool operator==(const ReplyRead &) const = default;
};

ReplyRead readReply(QByteArrayView bytes, quint8 pattern, bool whole, net::SmtpReply *reply)
{
    net::SmtpReplyParser parser(64, 8, 256);
    // Stops feeding once the parser leaves NeedMoreData, so both ways of reading drop bytes after
    // a finished or failed reply.
    auto feed = [&](QByteArrayView piece) {
        if (parser.status() == net::SmtpReplyParser::Status::NeedMoreData)
            parser.feed(piece);
    };
    if (whole)
        feed(bytes);
    else
        fuzzing::feedInPieces(bytes, pattern, feed);
    // Only the whole read hands out the reply; the cut read is only compared.
    if (reply)
        *reply = parser.reply();
    return {int(parser.status()), parser.reply().code, parser.reply().lines};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 pattern = input.takeByte();
    const QByteArrayView bytes = input.rest();

    net::SmtpReply reply;
    const ReplyRead whole = readReply(bytes, pattern, true, &reply);
    // Whole and cut reads must agree on status, code and lines.
    fuzzing::check(whole == readReply(bytes, pattern, false, nullptr), "the reply depends on how the bytes were cut");
    // The second parser argument (8) is the line cap checked here.
    fuzzing::check(reply.lines.size() <= 8, "more reply lines kept than the cap");

    // Built from the whole read's reply. The results below are discarded; they run only to show a
    // crash.
    const net::SmtpExtensions extensions = net::SmtpExtensions::fromEhloReply(reply);
    (void)extensions.startTls();
    (void)extensions.authMechanism("PLAIN");
    (void)extensions.parameters("SIZE");
    (void)reply.text();
    return 0;
}
