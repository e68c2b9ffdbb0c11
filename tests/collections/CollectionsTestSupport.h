#pragma once

#include "collections/Coollection.h"
#include "platform/os/Phonebook.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <gtest/gtest.h>
#include <ostream>

namespace collections::testing {

// Bytes written as hex pairs; blanks between them are only for reading.
inline QByteArray hex(const char *pairs)
{
    return QByteArray::fromHex(QByteArray(pairs).replace(' ', ""));
}

inline QByteArray zeros(qsizetype count)
{
    return QByteArray(count, '\0');
}

// A stored string as a file holds it: int32 byte count, then the bytes.
inline QByteArray stored(const QByteArray &bytes)
{
    const qint32 n = qint32(bytes.size());
    const char length[4] = {char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF),
                            char((n >> 24) & 0xFF)};
    return QByteArray(length, 4) + bytes;
}

// One connection record: the name and two reserved blocks of zeros.
inline QByteArray connectionRecord(const QByteArray &name)
{
    return stored(name) + zeros(16);
}

// An item shaped like the proxy's remote mailbox entry: strings, a reserved byte kept as
// read, an int32 and a flag.
class TestEntry : public TCoollectionItem {
public:
    void SaveToStream(StreamWriter &out) const override
    {
        out.writeString(connection);
        out.writeByte(reserved);
        out.writeString(login);
        out.writeInt32(port);
        out.writeFlag(enabled);
    }
    void LoadFromStream(StreamReader &in) override
    {
        connection = in.readString();
        reserved = in.readByte();
        login = in.readString();
        port = in.readInt32();
        enabled = in.readFlag();
    }

    QString connection;
    quint8 reserved = 0;
    QString login;
    qint32 port = 110;
    bool enabled = true;
};

// An item shaped like the proxy's local user: a headerless collection nested between strings.
class TestUser : public TCoollectionItem {
public:
    void SaveToStream(StreamWriter &out) const override
    {
        out.writeString(mailbox);
        entries.SaveToStream(out);
        out.writeString(fullName);
    }
    void LoadFromStream(StreamReader &in) override
    {
        mailbox = in.readString();
        entries.LoadFromStream(in);
        fullName = in.readString();
    }

    QString mailbox;
    TCoollectionOf<TestEntry> entries{TCoollection::Layout::Headerless};
    QString fullName;
};

// A phonebook that lists the given entries and records what it was asked, failing like the
// system when the caller offers too little room.
class FakePhonebook : public os::Phonebook {
public:
    int listEntries(int capacityEntries, QStringList &names) override
    {
        capacities.append(capacityEntries);
        names.clear();
        if (result != 0)
            return result;
        if (entries.size() > capacityEntries)
            return os::PhonebookBufferTooSmall;
        names = entries;
        return 0;
    }
    int hangUp(quint32 handle) override
    {
        hungUp.append(handle);
        return result;
    }

    QStringList entries;
    int result = 0;
    QList<int> capacities;
    QList<quint32> hungUp;
};

} // namespace collections::testing
