#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

// The fuzzer's bytes read as the steps of a case: a few small choices first, then data.
// Reading past the end gives zeros and empty data, so every input is a valid case.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size)
        : m_bytes(reinterpret_cast<const char *>(data), qsizetype(size)) {}

    quint8 takeByte() { return m_position < m_bytes.size() ? quint8(m_bytes[m_position++]) : 0; }
    // Bytes up to the next LF (not included), or the rest.
    QByteArrayView takeLine()
    {
        const qsizetype end = m_bytes.indexOf('\n', m_position);
        const qsizetype stop = end < 0 ? m_bytes.size() : end;
        const QByteArrayView line = m_bytes.sliced(m_position, stop - m_position);
        m_position = end < 0 ? m_bytes.size() : end + 1;
        return line;
    }
    QByteArrayView rest() const { return m_bytes.sliced(m_position); }

private:
    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};

// At most the first `count` bytes.
inline QByteArrayView prefix(QByteArrayView bytes, qsizetype count)
{
    return bytes.first(qMin(count, bytes.size()));
}

// Hands `bytes` to `feed` in pieces whose sizes follow from `pattern`: one byte at a time,
// a fixed size, or sizes that change from piece to piece, so that a reader meets every way
// its input can be cut.
template <typename Feed>
void feedInPieces(QByteArrayView bytes, quint8 pattern, Feed feed)
{
    qsizetype position = 0;
    qsizetype size = 1 + pattern % 13;
    while (position < bytes.size()) {
        const qsizetype take = qMin(size, bytes.size() - position);
        feed(bytes.sliced(position, take));
        position += take;
        if (pattern & 0x80)
            size = 1 + (size * 7 + pattern) % 29;
    }
}

// A finding that is no crash: two ways of reading the same input disagree, or a documented
// promise does not hold. Ends the process as a crash would, so both drivers report it.
[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

inline void check(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

// A folder of its own for readers that take a path, kept for the whole process.
inline QString scratchPath(const QString &name)
{
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail("no scratch folder");
    return QDir(dir.path()).filePath(name);
}

// Writes the bytes to the scratch file of that name and returns its path.
inline QString writeScratchFile(const QString &name, QByteArrayView bytes)
{
    const QString path = scratchPath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes.data(), bytes.size()) != bytes.size())
        fail("cannot write the scratch file");
    return path;
}

} // namespace fuzzing
