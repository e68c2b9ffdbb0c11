#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>
#include <array>

namespace collections {

// Eight bytes that a file holds for later use; kept exactly as read and zero in new items.
using Block8 = std::array<char, 8>;

// The longest string, in bytes, that a reader accepts. The writer cuts longer text to it
// (at a character boundary) so that every file written can be read back whole.
inline constexpr qsizetype MaxStringBytes = 4046;

// Reads the fields of a collection file from bytes held in memory. Numbers are
// little-endian; a string is an int32 byte count followed by that many UTF-8 bytes, and its
// text ends at the first 0 byte among them.
//
// Every read checks what remains. The first read that cannot be satisfied (too few bytes,
// a negative length, a string longer than MaxStringBytes) puts the reader into the failed
// state: it answers a zero value and every later read fails too, so an item can read all its
// fields unchecked and the collection looks at ok() once afterwards. A read that fails takes
// nothing, so position() stays after the last field read whole.
class StreamReader {
public:
    explicit StreamReader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool ok() const { return m_ok; }
    qsizetype position() const { return m_position; }
    qsizetype remaining() const { return m_ok ? m_bytes.size() - m_position : 0; }

    // For readers of nested data that find a value they cannot trust.
    void fail() { m_ok = false; }

    qint32 readInt32();
    quint8 readByte();
    // A flag is set by any byte other than 0.
    bool readFlag() { return readByte() != 0; }
    QString readString();
    Block8 readBlock8();
    // Takes the next bytes when they equal marker; otherwise reads nothing and fails.
    bool readMarker(QByteArrayView marker);

private:
    // The next count bytes, or nullptr (and the failed state) when fewer remain.
    const char *take(qsizetype count);

    QByteArrayView m_bytes;
    qsizetype m_position = 0;
    bool m_ok = true;
};

// Writes the fields of a collection file into a byte array, in the encoding StreamReader reads.
class StreamWriter {
public:
    void writeInt32(qint32 value);
    void writeByte(quint8 value) { m_bytes.append(char(value)); }
    void writeFlag(bool value) { writeByte(value ? 1 : 0); }
    void writeString(const QString &text);
    void writeBlock8(const Block8 &block) { m_bytes.append(block.data(), qsizetype(block.size())); }
    void writeBytes(QByteArrayView bytes) { m_bytes.append(bytes); }

    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

} // namespace collections
