#include "collections/DamagedFile.h"

#include "platform/os/SetAside.h"
#include "platform/os/WholeFile.h"

#include <QDir>

namespace collections {

namespace {

// A notice names this many items at most, so that a long list stays one readable line.
constexpr int MaxNamesShown = 20;

QString listed(const QStringList &names)
{
    if (names.size() <= MaxNamesShown)
        return names.join(QStringLiteral(", "));
    return names.first(MaxNamesShown).join(QStringLiteral(", "))
           + QStringLiteral(" and %1 more").arg(names.size() - MaxNamesShown);
}

QString readPart(const LoadReport &report, const QStringList &names, const ItemNouns &nouns)
{
    const int whole = report.itemsReadWhole();
    QStringList parts;
    parts << QStringLiteral("%1 of the %2 %3 it names read whole").arg(whole).arg(report.announced).arg(nouns.many)
                 + (whole > 0 ? QStringLiteral(" (%1)").arg(listed(names.first(whole))) : QString());
    if (report.lastItemPartial)
        parts << QStringLiteral("%1 %2 read in part (%3)").arg(nouns.one).arg(report.itemsRead).arg(names.value(whole));
    const qint64 first = qint64(report.itemsRead) + 1;
    const qint64 last = report.announced;
    if (first == last)
        parts << QStringLiteral("%1 %2 not read").arg(nouns.one).arg(first);
    else if (first < last)
        parts << QStringLiteral("%1 %2 to %3 not read").arg(nouns.many).arg(first).arg(last);
    if (report.bytesAfterItems)
        parts << QStringLiteral("more data after the last %1").arg(nouns.one);
    return parts.join(QStringLiteral(", "));
}

} // namespace

std::optional<QByteArray> readCollectionFile(const QString &path)
{
    os::WholeFile file = os::readWholeFile(path, TCoollection::MaxFileBytes);
    switch (file.status) {
    case os::WholeFile::Status::Read:
        return std::move(file.bytes);
    case os::WholeFile::Status::Missing:
        return std::nullopt;
    case os::WholeFile::Status::TooLarge:
    case os::WholeFile::Status::SymbolicLink:
    case os::WholeFile::Status::Unreadable:
        break;
    }
    throw CollectionFileError(path, file.reason);
}

QString setAsideDamaged(const QString &path)
{
    QString error;
    const QString keptAs = os::setAside(path, &error);
    if (keptAs.isEmpty())
        throw CollectionFileError(
            path, QStringLiteral("it does not read to its end and cannot be set aside (%1), so nothing is written "
                                 "over it").arg(error));
    return keptAs;
}

QString damageNotice(const QString &fileName, const LoadReport &report, const QStringList &namesRead,
                     const ItemNouns &nouns)
{
    const QString found = report.countRead
        ? readPart(report, namesRead, nouns)
        : QStringLiteral("its count of %1 cannot be read, so none was read").arg(nouns.many);
    return QStringLiteral("%1 does not read to its end: %2. It is kept as %3; the next save writes only what was "
                          "read.")
        .arg(fileName, found, QDir::toNativeSeparators(report.keptAs));
}

} // namespace collections
