#include "platform/os/DurableFile.h"

namespace os {

bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error)
{
    DurableFileWriter file(path);
    const bool written = file.open() && file.write(bytes) && file.commit();
    if (!written && error)
        *error = file.errorString();
    return written;
}

DurableFileWriter::DurableFileWriter(const QString &path) : m_file(path) {}

bool DurableFileWriter::open()
{
    m_failed = !m_file.open(QIODevice::WriteOnly);
    return !m_failed;
}

bool DurableFileWriter::write(QByteArrayView bytes)
{
    if (!m_failed)
        m_failed = m_file.write(bytes.data(), bytes.size()) != bytes.size();
    return !m_failed;
}

bool DurableFileWriter::commit()
{
    // Without a commit, the file written beside goes with the writer.
    return !m_failed && m_file.flush() && m_file.commit();
}

QString DurableFileWriter::errorString() const
{
    return m_file.errorString();
}

} // namespace os
