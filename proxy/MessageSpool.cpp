#include "proxy/MessageSpool.h"

#include <QFile>

namespace proxy {

void appendWithCrLf(QByteArray &out, QByteArrayView piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char c = piece[i];
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (c == '\r' && i + 1 < piece.size() && piece[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
}

MessageSpool::MessageSpool(const QString &path) : m_path(path), m_file(path) {}

MessageSpool::~MessageSpool()
{
    if (m_finished)
        QFile::remove(m_path);
}

bool MessageSpool::open()
{
    if (!m_file.open())
        failed();
    return m_error.isEmpty();
}

void MessageSpool::write(QByteArrayView piece)
{
    if (!m_error.isEmpty())
        return;
    m_buffer.clear();
    appendWithCrLf(m_buffer, piece);
    if (!m_file.write(m_buffer))
        return failed();
    m_bytes += m_buffer.size();
}

bool MessageSpool::finish()
{
    if (!m_error.isEmpty())
        return false;
    if (!m_file.commit()) {
        failed();
        return false;
    }
    m_finished = true;
    return true;
}

void MessageSpool::failed()
{
    m_error = QStringLiteral("cannot write the message file %1: %2").arg(m_path, m_file.errorString());
}

} // namespace proxy
