/*
 * Writes an incoming message into a spool file and measures its unstuffed size as the bytes pass,
 * and clears leftover spool files from a folder. open() must come first; write() gathers pieces in
 * m_buffer and writes them out once 256 KiB have gathered; finish() writes the rest. After the
 * first failure m_error is set and later writes are skipped. The destructor removes the file
 * unless it was adopted.
 */
#include "proxy/MessageSpool.h"

#include <QDir>
#include <QRegularExpression>

namespace proxy {

namespace {

// Pieces are single lines: gathered up to this before each write to the file.
constexpr qsizetype WriteChunkBytes = 256 * 1024;

} // namespace

int removeLeftSpoolFiles(const QString &folder)
{
    // The names TMailBox::SpoolPath gives, and nothing else of the folder.
    static const QRegularExpression spoolName(QStringLiteral("^\\.mf[0-9a-f]{16}\\.tmp$"));
    const QDir box(folder);
    int removed = 0;
    for (const QString &name : box.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Only names matching the spool pattern are removed, so a folder's message files are never
        // touched. A name that fails to be removed is not counted.
        if (spoolName.match(name).hasMatch() && QFile::remove(box.filePath(name)))
            ++removed;
    }
    return removed;
}

MessageSpool::MessageSpool(const QString &path) : m_path(path), m_file(path) {}

MessageSpool::~MessageSpool()
{
    m_file.close();
    // m_opened stays false when open() failed on a path that already existed, so that file is left
    // alone.
    if (m_opened && !m_adopted)
        QFile::remove(m_path);
}

bool MessageSpool::open()
{
    // NewOnly makes open fail rather than overwrite an existing file. Unbuffered is set because
    // m_buffer already gathers the chunks.
    m_opened = m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered);
    if (!m_opened)
        failed();
    return m_error.isEmpty();
}

void MessageSpool::write(QByteArrayView piece)
{
    if (!m_error.isEmpty())
        return;
    m_buffer.append(piece);
    m_bytes += piece.size();
    m_measure.take(piece);
    if (m_buffer.size() >= WriteChunkBytes)
        writeBuffer();
}

void MessageSpool::writeBuffer()
{
    // A short write counts as a failure. The buffer is cleared either way, so memory stays
    // bounded.
    if (m_file.write(m_buffer) != m_buffer.size())
        failed();
    m_buffer.clear();
}

bool MessageSpool::finish()
{
    if (!m_error.isEmpty())
        return false;
    writeBuffer();
    return m_error.isEmpty();
}

void MessageSpool::failed()
{
    m_error = QStringLiteral("cannot write the message file %1: %2").arg(m_path, m_file.errorString());
}

} // namespace proxy
