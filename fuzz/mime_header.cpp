// Header decoding of fetched messages (encoded words, folded fields, dates) and the text
// body of a whole message: any bytes give some text, never a crash.
#include "fuzz/FuzzInput.h"
#include "platform/mime/MimeHeader.h"
#include "platform/mime/TMessaging.h"

#include <QDateTime>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    const QByteArray message = input.rest().toByteArray();

    const QList<QByteArray> raw = mime::headerLines(message);
    const QStringList decoded = mime::DecodedHeader(raw);
    // Lines folded between encoded words join the entry before them; no other line goes.
    fuzzing::check(decoded.size() <= raw.size() && (raw.isEmpty() || !decoded.isEmpty()),
                   "decoded lines that no raw line gave");
    for (const char *name : {"Subject", "From", "Date", "Received"})
        (void)mime::headerValue(decoded, QString::fromLatin1(name));
    (void)mime::headerDate(mime::headerValue(decoded, QStringLiteral("Date")));
    (void)mime::decodeText(message.left(4096));

    if (choice & 1) {
        mime::TMessaging messaging;
        messaging.setLines(message.split('\n'));
        (void)messaging.DecodedHeader();
        (void)messaging.TextBody();
    }
    return 0;
}
