/*
 * Writes and reads a maildir folder from the test side. create() makes new/, cur/ and tmp/, and
 * add() writes a message in tmp/ and renames it into new/ under a name that sorts in delivery
 * order. count() and messages() share messageFiles(), which gathers new/ and cur/ and sorts by the
 * part of the name before any colon. When a FileOwner is given, every folder and file is chowned
 * to it through handOver(), and any failure throws std::runtime_error.
 */
#include "Maildir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

namespace testsupport {

namespace {

// create() makes all three subfolders, but messageFiles() reads only new/ and cur/, so a
// half-written file in tmp/ is never counted.
const QStringList Subfolders = {QStringLiteral("new"), QStringLiteral("cur"), QStringLiteral("tmp")};

// A server that has seen a message renames it to "<unique name>:2,<flags>".
QString uniquePart(const QString &fileName)
{
    return fileName.section(QLatin1Char(':'), 0, 0);
}

[[noreturn]] void fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

} // namespace

Maildir::Maildir(const QString &path, std::optional<FileOwner> owner)
    : m_path(path)
    , m_owner(owner)
{
}

void Maildir::create() const
{
    for (const QString &subfolder : Subfolders) {
        const QString folder = m_path + QLatin1Char('/') + subfolder;
        if (!QDir().mkpath(folder))
            fail(QStringLiteral("cannot create the maildir folder %1").arg(folder));
        handOver(folder);
    }
    // The top folder is handed over only after its subfolders exist, so a failure to create any of
    // them leaves the top folder's owner unchanged.
    handOver(m_path);
}

QString Maildir::add(const QByteArray &bytes)
{
    // Seconds first, then a counter of fixed width: names sort in delivery order.
    const QString name = QStringLiteral("%1.Q%2.sorvex-test")
                             .arg(QDateTime::currentSecsSinceEpoch())
                             .arg(++m_delivered, 6, 10, QLatin1Char('0'));
    // The counter is padded to six digits so that text order matches number order: within one
    // second, Q000009 sorts before Q000010, where an unpadded Q9 would sort after Q10.
    const QString draft = m_path + QStringLiteral("/tmp/") + name;
    const QString delivered = m_path + QStringLiteral("/new/") + name;
    QFile file(draft);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1: %2").arg(draft, file.errorString()));
    file.close();
    // The owner changes while the file is still in tmp/, so the server never sees the file in new/
    // under the wrong owner.
    handOver(draft);
    if (!QFile::rename(draft, delivered))
        fail(QStringLiteral("cannot move %1 to new/").arg(draft));
    return delivered;
}

int Maildir::count() const
{
    return int(messageFiles().size());
}

QList<QByteArray> Maildir::messages() const
{
    QList<QByteArray> contents;
    for (const QString &path : messageFiles()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot read %1").arg(path));
        contents.append(file.readAll());
    }
    return contents;
}

QStringList Maildir::messageFiles() const
{
    // The pair sorts by unique name first, so "N:2,S" in cur/ sorts as plain "N" and stays between
    // its neighbours from new/.
    QList<QPair<QString, QString>> files;  // unique name, path
    for (const QString &subfolder : {QStringLiteral("new"), QStringLiteral("cur")}) {
        const QDir folder(m_path + QLatin1Char('/') + subfolder);
        for (const QString &name : folder.entryList(QDir::Files))
            files.append({uniquePart(name), folder.filePath(name)});
    }
    // Sorting happens after both folders are merged, so a message's position does not depend on
    // which folder it sits in.
    std::sort(files.begin(), files.end());
    QStringList paths;
    for (const auto &file : files)
        paths.append(file.second);
    return paths;
}

void Maildir::handOver(const QString &path) const
{
    // Without an owner nothing is changed; chown normally succeeds only for root, which is when a
    // FileOwner is given.
    if (m_owner && ::chown(QFile::encodeName(path).constData(), m_owner->uid, m_owner->gid) != 0)
        fail(QStringLiteral("cannot hand %1 over to uid %2").arg(path).arg(m_owner->uid));
}

} // namespace testsupport
