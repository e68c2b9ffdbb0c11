#pragma once

#include "collections/StreamIO.h"

#include <QString>
#include <concepts>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace collections {

// A collection file that could not be written or removed; names the file.
class CollectionFileError : public std::runtime_error {
public:
    CollectionFileError(const QString &path, const QString &reason);
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// The base of every item a collection stores. Each class writes and reads its stored fields
// in one fixed order. It must store at least one byte: an item that reads nothing ends a
// load, as nothing else would bound the loop over a hostile count.
class TCoollectionItem {
public:
    virtual ~TCoollectionItem() = default;
    virtual void SaveToStream(StreamWriter &out) const = 0;
    // Reads the fields in the order SaveToStream writes them. When the reader fails part way,
    // the fields after the failure read as zero values (empty texts, 0, unset flags) and the
    // collection keeps the half-read item (see TCoollection): an item for which such a value
    // would be unsafe sets a safe one when the reader has failed.
    virtual void LoadFromStream(StreamReader &in) = 0;
};

// What loading a collection file found.
struct LoadReport {
    // The header (of a Header file) and the item count were read, the count not negative.
    bool countRead = false;
    // The item count the file gives.
    qint32 announced = 0;
    // Items added; the last one may have been read in part (lastItemPartial).
    int itemsRead = 0;
    bool lastItemPartial = false;
    // Bytes follow the announced items.
    bool bytesAfterItems = false;
    // Where a file that did not read to its end was set aside; empty otherwise.
    QString keptAs;

    // Every item the file announces read whole, and nothing after them: the file read to
    // its end.
    bool complete() const
    {
        return countRead && itemsRead == announced && !lastItemPartial && !bytesAfterItems;
    }
    int itemsReadWhole() const { return itemsRead - (lastItemPartial ? 1 : 0); }
};

// An ordered collection of items of one class, fixed when it is constructed, that saves
// itself to a ".mfd" file in one of two layouts (numbers little-endian):
// - Header (the desktop client): "VER ", int32 Version, int32 item count, the items;
// - Headerless (the proxy, and collections nested inside an item): int32 count, the items.
//
// Loading takes hostile files: it never reads past the end, allocates no more than the file
// holds and ends cleanly, keeping what it read:
// - a header file that does not begin with "VER ", or a version or count cut short, loads
//   nothing; so does a count that is negative or cannot be read in full;
// - the count is an upper bound: reading stops at the first field that does not fit (a
//   string longer than the rest or than MaxStringBytes, a negative length, the end of the
//   data). The item it belongs to stays, with the fields read before it, when it read at
//   least one field whole; an item that read nothing is no item and is not added;
// - a nested collection that fails keeps its items the same way and leaves the reader
//   failed, so the item holding it stays half-read and the load ends there.
// LoadFromFile of a Headerless collection reads a file that begins with "VER " in the header
// layout: the desktop client and the proxy share netconn.mfd, each writing its own layout,
// and the proxy must understand the desktop's file (the marker as a count would make no sense).
//
// Not safe for concurrent use.
class TCoollection {
public:
    enum class Layout { Header, Headerless };
    using Factory = std::function<std::unique_ptr<TCoollectionItem>()>;

    static constexpr qint32 CurrentVersion = 0x00010000;

    TCoollection(Layout layout, Factory factory);
    virtual ~TCoollection();
    TCoollection(const TCoollection &) = delete;
    TCoollection &operator=(const TCoollection &) = delete;

    Layout layout() const { return m_layout; }
    qint32 Version() const { return m_version; }
    // The version read from the header of the last loaded file; 0 before.
    qint32 FileVersion() const { return m_fileVersion; }

    // Appends a new item with its defaults and returns it; the collection owns it.
    TCoollectionItem *Add();
    int Count() const { return int(m_items.size()); }
    // Throws std::out_of_range for an index outside 0..Count()-1.
    TCoollectionItem *Items(int index) const { return m_items.at(size_t(index)).get(); }
    void Clear();
    // Destroys the item at index; throws std::out_of_range outside 0..Count()-1.
    void Remove(int index);

    // Writes the collection to path atomically. An empty Header collection removes the file
    // instead (a missing file is no error); a Headerless one always writes, four zero bytes
    // when empty. Throws CollectionFileError when the file cannot be written or removed.
    virtual void SaveToFile(const QString &path) const;
    // Appends the items found in the file and tells what it found. A missing or empty file
    // adds nothing. A file that does not read to its end keeps what was read and is set
    // aside at once (setAsideDamaged, report.keptAs), so that no later save writes over what
    // could not be read. Throws CollectionFileError when the file cannot be read (a read error, a
    // symbolic link, larger than MaxFileBytes) or set aside: treating such a file as missing
    // would let the next save replace every item it holds.
    virtual LoadReport LoadFromFile(const QString &path);
    // Appends the items of a whole file's bytes, in this collection's layout (see above for
    // the "VER " files a Headerless collection reads).
    LoadReport LoadFromFileBytes(QByteArrayView bytes);
    virtual void SaveToStream(StreamWriter &out) const;
    // Appends the items read from in, in this collection's layout.
    virtual void LoadFromStream(StreamReader &in);

    // A larger file is not read. A user with a few remote entries takes about 1 KiB, and
    // a proxy serves a household or an office: 64 MiB holds tens of thousands of such
    // users, yet stays a size that may be read whole at every start.
    static constexpr qint64 MaxFileBytes = qint64(64) * 1024 * 1024;

private:
    LoadReport loadItems(StreamReader &in);
    LoadReport loadHeader(StreamReader &in);

    Layout m_layout;
    Factory m_factory;
    qint32 m_version = CurrentVersion;
    qint32 m_fileVersion = 0;
    std::vector<std::unique_ptr<TCoollectionItem>> m_items;
};

// A collection whose items are all of class Item, with typed access.
template <class Item>
class TCoollectionOf : public TCoollection {
public:
    using ItemFactory = std::function<std::unique_ptr<Item>()>;

    TCoollectionOf(Layout layout, ItemFactory factory)
        : TCoollection(layout,
                       [make = std::move(factory)]() -> std::unique_ptr<TCoollectionItem> {
                           return make();
                       })
    {
    }
    explicit TCoollectionOf(Layout layout)
        requires std::default_initializable<Item>
        : TCoollection(layout, [] { return std::make_unique<Item>(); })
    {
    }

    Item *Add() { return static_cast<Item *>(TCoollection::Add()); }
    Item *Items(int index) const { return static_cast<Item *>(TCoollection::Items(index)); }
};

} // namespace collections
