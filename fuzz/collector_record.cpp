// The collector's crash record, read at every start after whatever a crash or a disk left
// in it: it loads or is refused, and what it holds is written back and read the same.
#include "fuzz/FuzzInput.h"
#include "proxy/CollectorRecord.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::FuzzInput input(data, size);
    const QString stateDir = fuzzing::scratchPath(QStringLiteral("state"));
    QDir().mkpath(stateDir);
    const QString name = proxy::CollectorRecord::fileName(QStringLiteral("alice"), QStringLiteral("pop.example.org"),
                                                          110, QStringLiteral("alice"));
    fuzzing::writeScratchFile(QStringLiteral("state/") + name, input.rest());

    proxy::CollectorRecord record(stateDir, QStringLiteral("alice"), QStringLiteral("pop.example.org"), 110,
                                  QStringLiteral("alice"));
    try {
        record.load();
    } catch (const proxy::CollectorRecordError &) {
        return 0;
    }
    const QList<QByteArray> ids = record.ids();
    const QList<proxy::CollectorRecord::Pending> pending = record.pending();
    for (const QByteArray &id : ids)
        fuzzing::check(!id.isEmpty() && !id.contains('\t') && !id.contains('\n'), "an id that cannot be recorded");

    // Settling writes the record; read again it holds what was kept.
    QSet<QByteArray> stored;
    for (const proxy::CollectorRecord::Pending &entry : pending)
        stored.insert(entry.uid);
    try {
        record.settlePending(stored);
    } catch (const proxy::CollectorRecordError &) {
        return 0;
    }
    proxy::CollectorRecord reread(stateDir, QStringLiteral("alice"), QStringLiteral("pop.example.org"), 110,
                                  QStringLiteral("alice"));
    reread.load();
    QList<QByteArray> expected = ids;
    for (const proxy::CollectorRecord::Pending &entry : pending)
        if (!expected.contains(entry.uid))
            expected.append(entry.uid);
    QList<QByteArray> got = reread.ids();
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    fuzzing::check(got == expected && reread.pending().isEmpty(), "a settled record reads back differently");
    return 0;
}
