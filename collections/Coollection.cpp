/*
 * Implements a collection's storage: items are owned pointers in a vector, created by the factory
 * both on Add and for each item read. Saving writes the "VER " marker and version for the Header
 * layout, then the count and each item through its own SaveToStream, and hands the bytes to
 * writeFileDurably. Loading reads the file's bytes, parses them with or without the header, and
 * sets aside every non-empty file whose report is not complete.
 */
#include "collections/Coollection.h"

#include "collections/DamagedFile.h"
#include "platform/os/DurableFile.h"

#include <QFile>

namespace collections {

namespace {

constexpr QByteArrayView VersionMarker("VER ");

} // namespace

CollectionFileError::CollectionFileError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("%1: %2").arg(path, reason).toStdString()), m_path(path)
{
}

TCoollection::TCoollection(Layout layout, Factory factory)
    : m_layout(layout), m_factory(std::move(factory))
{
}

TCoollection::~TCoollection() = default;

TCoollectionItem *TCoollection::Add()
{
    m_items.push_back(m_factory());
    return m_items.back().get();
}

void TCoollection::Clear()
{
    m_items.clear();
}

void TCoollection::Remove(int index)
{
    if (index < 0 || size_t(index) >= m_items.size())
        throw std::out_of_range("collection: no item at that index");
    m_items.erase(m_items.begin() + index);
}

void TCoollection::SaveToFile(const QString &path) const
{
    if (m_layout == Layout::Header && m_items.empty()) {
        if (QFile::exists(path) && !QFile::remove(path))
            throw CollectionFileError(path, QStringLiteral("cannot remove the file"));
        return;
    }
    StreamWriter out;
    SaveToStream(out);
    QString error;
    if (!os::writeFileDurably(path, out.bytes(), &error))
        throw CollectionFileError(path, error);
}

LoadReport TCoollection::LoadFromFile(const QString &path)
{
    const std::optional<QByteArray> bytes = readCollectionFile(path);
    if (!bytes || bytes->isEmpty()) // an empty file holds nothing to keep
        return {};
    LoadReport report = LoadFromFileBytes(*bytes);
    if (!report.complete())
        report.keptAs = setAsideDamaged(path);
    return report;
}

LoadReport TCoollection::LoadFromFileBytes(QByteArrayView bytes)
{
    StreamReader in(bytes);
    LoadReport report =
        m_layout == Layout::Header || bytes.startsWith(VersionMarker) ? loadHeader(in) : loadItems(in);
    // Trailing bytes are judged only when the reader is still sound, since a failed read already
    // leaves the report incomplete through its counts or lastItemPartial.
    report.bytesAfterItems = in.ok() && in.remaining() > 0;
    return report;
}

void TCoollection::SaveToStream(StreamWriter &out) const
{
    if (m_layout == Layout::Header) {
        out.writeBytes(VersionMarker);
        out.writeInt32(m_version);
    }
    out.writeInt32(qint32(m_items.size()));
    for (const auto &item : m_items)
        item->SaveToStream(out);
}

// Unlike LoadFromFileBytes, this discards the report and never takes the "VER " path for a
// Headerless collection.
void TCoollection::LoadFromStream(StreamReader &in)
{
    if (m_layout == Layout::Header)
        loadHeader(in);
    else
        loadItems(in);
}

LoadReport TCoollection::loadHeader(StreamReader &in)
{
    if (!in.readMarker(VersionMarker))
        return {};
    const qint32 version = in.readInt32();
    if (!in.ok())
        return {};
    // The file version is recorded as soon as the marker and version have read whole, even if the
    // count that follows fails.
    m_fileVersion = version;
    return loadItems(in);
}

LoadReport TCoollection::loadItems(StreamReader &in)
{
    LoadReport report;
    const qint32 count = in.readInt32();
    // A negative count such as -1 fails the reader, so countRead stays false and nothing is
    // loaded.
    if (count < 0)
        in.fail();
    if (!in.ok())
        return report;
    report.countRead = true;
    report.announced = count;
    // Each item kept has read at least one byte, so the count can never carry the loop past
    // the data; an item that reads nothing would, so it ends the load.
    for (qint32 i = 0; i < count && in.ok(); ++i) {
        const qsizetype start = in.position();
        auto item = m_factory();
        item->LoadFromStream(in);
        if (in.position() == start)
            break;
        m_items.push_back(std::move(item));
        ++report.itemsRead;
        // The flag is set for each item, and a failure ends the loop; for example, with a count of
        // 3 and the second item failing midway, itemsRead is 2, lastItemPartial is true and
        // itemsReadWhole is 1.
        report.lastItemPartial = !in.ok();
    }
    return report;
}

} // namespace collections
