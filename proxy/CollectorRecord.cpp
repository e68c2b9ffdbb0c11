#include "proxy/CollectorRecord.h"

#include "platform/os/DurableFile.h"
#include "platform/os/WholeFile.h"
#include "platform/text/TextLines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

namespace proxy {

namespace {

// A record lists the messages of one account between two sessions: a few thousand ids at
// most. A file beyond this was not written by the collector.
constexpr qint64 MaxRecordBytes = qint64(64) * 1024 * 1024;

// Separates an id from its file name and size on a pending line.
constexpr char Separator = '\t';

[[noreturn]] void fail(const QString &text)
{
    throw CollectorRecordError(text.toStdString());
}

// An id that its line holds alone and whole.
bool recordable(const QByteArray &uid)
{
    return !uid.isEmpty() && !uid.contains(Separator) && !uid.contains('\n') && !uid.contains('\r');
}

// Only a plain message file name, so that a damaged record can never name a path elsewhere.
bool isMessageFileName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^mf[0-9]{10}\\.msg$"));
    return pattern.match(name).hasMatch();
}

// "id TAB name TAB bytes", or nothing when the line is not of that form.
std::optional<CollectorRecord::Pending> pendingLine(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(Separator);
    if (fields.size() != 3 || fields[0].isEmpty())
        return std::nullopt;
    bool sized = false;
    const qint64 bytes = fields[2].toLongLong(&sized);
    const QString name = QString::fromLatin1(fields[1]);
    if (!sized || bytes < 0 || !isMessageFileName(name))
        return std::nullopt;
    return CollectorRecord::Pending{fields[0], name, bytes};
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
    m_pending.clear();
    if (!enabled())
        return;
    const os::WholeFile file = os::readWholeFile(m_path, MaxRecordBytes);
    if (file.status == os::WholeFile::Status::Missing)
        return;
    if (!file.read())
        fail(QStringLiteral("cannot read the collector record %1").arg(file.error(m_path)));
    for (const QByteArray &line : text::lines(file.bytes)) {
        if (!line.contains(Separator)) {
            insert(line);
        } else if (const std::optional<Pending> entry = pendingLine(line)) {
            if (insert(entry->uid))
                m_pending.insert(entry->uid, *entry);
        }
    }
}

// Adds the id at the end unless it is there already or cannot be recorded.
bool CollectorRecord::insert(const QByteArray &uid)
{
    if (!recordable(uid) || m_ids.contains(uid))
        return false;
    m_ids.insert(uid);
    m_order.append(uid);
    return true;
}

QList<QByteArray> CollectorRecord::ids() const
{
    QList<QByteArray> stored;
    for (const QByteArray &uid : m_order) {
        if (!m_pending.contains(uid))
            stored.append(uid);
    }
    return stored;
}

QList<CollectorRecord::Pending> CollectorRecord::pending() const
{
    QList<Pending> entries;
    for (const QByteArray &uid : m_order) {
        if (m_pending.contains(uid))
            entries.append(m_pending.value(uid));
    }
    return entries;
}

void CollectorRecord::add(const QList<QByteArray> &uids)
{
    if (!enabled())
        return;
    bool added = false;
    for (const QByteArray &uid : uids) {
        added = insert(uid) || added;
        added = m_pending.remove(uid) > 0 || added;
    }
    if (added)
        save();
}

void CollectorRecord::addPending(const QList<Pending> &entries)
{
    if (!enabled())
        return;
    bool added = false;
    for (const Pending &entry : entries) {
        if (!recordable(entry.uid) || !isMessageFileName(entry.fileName))
            continue;
        insert(entry.uid);
        m_pending.insert(entry.uid, entry);
        added = true;
    }
    if (added)
        save();
}

void CollectorRecord::settlePending(const QSet<QByteArray> &stored)
{
    if (m_pending.isEmpty())
        return;
    m_order.removeIf([&](const QByteArray &uid) { return m_pending.contains(uid) && !stored.contains(uid); });
    m_ids = QSet<QByteArray>(m_order.cbegin(), m_order.cend());
    m_pending.clear();
    save();
}

void CollectorRecord::retain(const std::function<bool(const QByteArray &)> &keep)
{
    const qsizetype before = m_order.size();
    m_order.removeIf([&keep](const QByteArray &uid) { return !keep(uid); });
    if (m_order.size() == before)
        return;
    m_ids = QSet<QByteArray>(m_order.cbegin(), m_order.cend());
    m_pending.removeIf([this](const auto &entry) { return !m_ids.contains(entry.key()); });
    save();
}

void CollectorRecord::clear()
{
    m_order.clear();
    m_ids.clear();
    m_pending.clear();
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
    for (const QByteArray &uid : std::as_const(m_order)) {
        bytes += uid;
        if (const auto entry = m_pending.constFind(uid); entry != m_pending.cend())
            bytes += Separator + entry->fileName.toLatin1() + Separator + QByteArray::number(entry->bytes);
        bytes += '\n';
    }
    QString error;
    if (!os::writeFileDurably(m_path, bytes, &error))
        fail(QStringLiteral("cannot write the collector record %1: %2").arg(m_path, error));
}

} // namespace proxy
