#pragma once

#include "platform/secrets/Secrets.h"
#include "proxy/Accounts.h"
#include "proxy/MailBox.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <ostream>

// Texts in failure messages as text rather than as code units.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace proxy::testing {

// A temporary folder with its own key file, so that no test touches the user's key.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        secrets::setKeyFile(dir.filePath(QStringLiteral("key/secret.key")));
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray readBytes(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir dir;
};

// A mailbox over a folder "box" of the fixture's folder, with message files written there.
class MailBoxFixture : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("box")));
        box.SetPath(folder());
    }

    QString folder() const { return path(QStringLiteral("box")); }
    QString boxFile(const QString &name) const { return folder() + QLatin1Char('/') + name; }

    // Writes the file with the given last-write time.
    void writeMessage(const QString &name, const QByteArray &bytes,
                      const QDateTime &modified = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC))
    {
        QFile file(boxFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }

    // Every entry of the folder but the mailbox's own files (sizes, sequence, lock).
    QStringList filesInFolder() const
    {
        QStringList names = QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeIf(&TMailBox::IsOwnFile);
        names.sort();
        return names;
    }

    // What RETR sends of message n, the pieces joined.
    QByteArray retrieved(int n) const
    {
        QByteArray bytes;
        box.MessageFile(n, [&bytes](QByteArrayView piece) { bytes += piece; });
        return bytes;
    }

    // What TOP sends of message n, the pieces joined.
    QByteArray top(int n, int lines) const
    {
        QByteArray bytes;
        box.MessageTop(n, lines, [&bytes](QByteArrayView piece) { bytes += piece; });
        return bytes;
    }

    TMailBox box;
};

// Reads the fields of a collection file one at a time, for checking a file byte by byte.
class FieldCursor {
public:
    explicit FieldCursor(QByteArray bytes) : m_bytes(std::move(bytes)) {}

    qint32 int32()
    {
        const QByteArray field = take(4);
        return field.size() == 4 ? qFromLittleEndian<qint32>(field.constData()) : -1;
    }
    int byte()
    {
        const QByteArray field = take(1);
        return field.size() == 1 ? quint8(field[0]) : -1;
    }
    QByteArray string()
    {
        const qint32 length = int32();
        return length >= 0 ? take(length) : QByteArray("<bad length>");
    }
    bool atEnd() const { return m_position == m_bytes.size(); }

private:
    QByteArray take(qsizetype count)
    {
        const QByteArray field = m_bytes.mid(m_position, count);
        m_position += field.size();
        return field;
    }

    QByteArray m_bytes;
    qsizetype m_position = 0;
};

// A stored string as a collection file holds it: int32 byte count, then the UTF-8 bytes.
inline QByteArray stored(const QByteArray &utf8)
{
    char length[4];
    qToLittleEndian(qint32(utf8.size()), length);
    return QByteArray(length, 4) + utf8;
}

inline QByteArray int32Bytes(qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

} // namespace proxy::testing
