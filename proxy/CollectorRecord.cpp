#include "proxy/CollectorRecord.h"

#include "platform/os/DurableFile.h"
#include "platform/text/TextLines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace proxy {

namespace {

// A record lists the messages of one account between two sessions: a few thousand ids at
// most. A file beyond this was not written by the collector.
constexpr qint64 MaxRecordBytes = qint64(64) * 1024 * 1024;

[[noreturn]] void fail(const QString &text)
{
    throw CollectorRecordError(text.toStdString());
}

} // namespace

CollectorRecord::CollectorRecord(const QString &stateDir, const QString &mailBoxName, const QString &server,
                                 int port, const QString &login)
{
    if (!stateDir.isEmpty())
        m_path = QDir(stateDir).filePath(fileName(mailBoxName, server, port, login));
}

QString CollectorRecord::fileName(const QString &mailBoxName, const QString &server, int port,
                                  const QString &login)
{
    // The fields are joined with a character none of them can hold on its own line, so that
    // ("ab", "c") and ("a", "bc") give different names.
    const QString key = mailBoxName.toLower() + QLatin1Char('\n') + server.toLower() + QLatin1Char('\n')
        + QString::number(port) + QLatin1Char('\n') + login;
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("uidl-%1.txt").arg(QString::fromLatin1(hash.left(40)));
}

void CollectorRecord::load()
{
    m_order.clear();
    m_ids.clear();
    if (!enabled())
        return;
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read the collector record %1: %2").arg(m_path, file.errorString()));
    if (file.size() > MaxRecordBytes)
        fail(QStringLiteral("the collector record %1 is larger than %2 bytes").arg(m_path).arg(MaxRecordBytes));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        fail(QStringLiteral("cannot read the collector record %1: %2").arg(m_path, file.errorString()));
    for (const QByteArray &line : text::lines(bytes)) {
        if (!line.isEmpty() && !m_ids.contains(line)) {
            m_ids.insert(line);
            m_order.append(line);
        }
    }
}

void CollectorRecord::add(const QList<QByteArray> &uids)
{
    if (!enabled())
        return;
    bool added = false;
    for (const QByteArray &uid : uids) {
        if (uid.isEmpty() || m_ids.contains(uid))
            continue;
        m_ids.insert(uid);
        m_order.append(uid);
        added = true;
    }
    if (added)
        save();
}

void CollectorRecord::retain(const std::function<bool(const QByteArray &)> &keep)
{
    const qsizetype before = m_order.size();
    m_order.removeIf([&keep](const QByteArray &uid) { return !keep(uid); });
    if (m_order.size() == before)
        return;
    m_ids = QSet<QByteArray>(m_order.cbegin(), m_order.cend());
    save();
}

void CollectorRecord::clear()
{
    m_order.clear();
    m_ids.clear();
    save();
}

void CollectorRecord::save()
{
    if (!enabled())
        return;
    if (m_order.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path))
            fail(QStringLiteral("cannot remove the collector record %1").arg(m_path));
        return;
    }
    if (!QDir().mkpath(QFileInfo(m_path).path()))
        fail(QStringLiteral("cannot create the folder of the collector record %1").arg(m_path));
    QByteArray bytes;
    for (const QByteArray &uid : std::as_const(m_order))
        bytes += uid + '\n';
    QString error;
    if (!os::writeFileDurably(m_path, bytes, &error))
        fail(QStringLiteral("cannot write the collector record %1: %2").arg(m_path, error));
}

} // namespace proxy
