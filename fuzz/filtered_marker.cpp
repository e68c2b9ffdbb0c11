// The raw header fields a message is known by and the proof of a genuine header copy, read
// from whatever a server sends: values never run past the header, and nothing verifies as
// a copy of this installation that was not made with its key.
#include "filter/FilteredMarker.h"
#include "filter/RawHeaderFields.h"
#include "fuzz/FuzzInput.h"

#include <QStringList>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const quint8 choice = input.takeByte();
    QList<QByteArray> lines = input.rest().toByteArray().split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    const QByteArray messageId = filter::rawFieldValue(lines, "Message-ID");
    for (const QByteArray &value : filter::rawFieldValues(lines, "X-Sorvex-Digest"))
        fuzzing::check(!value.contains('\n'), "a field value holds a line break");
    fuzzing::check(!messageId.contains('\n'), "a field value holds a line break");

    QStringList decoded;
    for (const QByteArray &line : lines)
        decoded << QString::fromUtf8(line);
    // A folder whose key this input could not have known: made for the run, or none at all.
    static const QString keyed = [] {
        const QString folder = fuzzing::scratchPath(QStringLiteral("keyed"));
        QDir().mkpath(folder);
        (void)filter::markerDigestLine(folder, "<seed@example.org>");
        return folder;
    }();
    const QString folder = (choice & 1) ? keyed : fuzzing::scratchPath(QStringLiteral("no-key"));
    fuzzing::check(!filter::isGenuineFilteredCopy(decoded, lines, folder), "a copy verified without the key");
    return 0;
}
