/*
 * Loads and saves the proxy's three collection files and keeps the users list in step with a
 * users.mfd that another program may also write. Each read or write of users.mfd records its bytes
 * in m_usersBytes and one fingerprint per user in m_storedUsers. A later save or reload compares
 * the disk bytes with m_usersBytes and, when they differ, mergeUsers decides user by user between
 * the disk copy and the in-memory one by those fingerprints. A file that does not read to its end
 * goes through parseUsersFile, which sets it aside under the file lock, and every notice passes
 * through notify, which holds notices until a handler is set.
 */
#include "proxy/ProxyData.h"

#include "collections/DamagedFile.h"
#include "platform/os/DurableFile.h"
#include "platform/os/FileWriteLock.h"

#include <QDir>
#include <QSet>
#include <mutex>
#include <shared_mutex>

namespace proxy {

namespace {

// FindUser's notion of one name: A-Z and a-z alike.
QString nameKey(const QString &mailBoxName)
{
    QString key = mailBoxName;
    // Only A-Z is folded: "Anna" and "ANNA" share the key "anna", while non-ASCII letters that
    // differ in case keep different keys.
    for (QChar &c : key) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() - 'A' + 'a');
    }
    return key;
}

// Every field of a user as it stands in memory, passwords in the clear: equal exactly when
// nothing of the user changed.
QByteArray fingerprint(const TLocalUser &user)
{
    // Any change to a field written here, including in-memory passwords and the unreadable flags,
    // gives different bytes; these bytes only ever go into m_storedUsers for comparison.
    collections::StreamWriter out;
    out.writeString(user.MailBoxName());
    out.writeString(user.MailBoxPassword());
    out.writeFlag(user.PasswordUnreadable());
    out.writeString(user.MailBox->Path());
    out.writeString(user.FullName);
    out.writeInt32(user.Entries.Count());
    for (int i = 0; i < user.Entries.Count(); ++i) {
        const TAccount *entry = user.Entries.Items(i);
        out.writeString(entry->ConnectionName);
        out.writeByte(entry->Reserved);
        out.writeString(entry->LoginName);
        out.writeString(entry->LoginPassword);
        out.writeFlag(entry->PasswordUnreadable());
        out.writeString(entry->ServerName);
        out.writeInt32(entry->ServerPort);
        out.writeFlag(entry->Enabled);
        out.writeString(entry->Security);
        out.writeString(entry->Fingerprint);
        out.writeString(entry->AuthMethod);
        out.writeString(entry->OAuth2Provider);
    }
    return out.bytes();
}

} // namespace

ProxyData::ProxyData(const QString &dataDir)
    : connections(collections::TCoollection::Layout::Headerless), m_dataDir(dataDir)
{
}

QString ProxyData::path(const char *file) const
{
    return QDir(m_dataDir).filePath(QString::fromLatin1(file));
}

QString ProxyData::defaultMailFolder(const QString &mailBoxName) const
{
    return QDir(path(MailFolder)).filePath(mailBoxName) + QLatin1Char('/');
}

std::optional<QByteArray> ProxyData::readUsersFile() const
{
    return collections::readCollectionFile(path(UsersFile));
}

namespace {

QStringList mailBoxNames(const TLocalUsers &users)
{
    QStringList names;
    for (int i = 0; i < users.Count(); ++i)
        names.append(users.Items(i)->MailBoxName());
    return names;
}

QStringList entryNames(const TAccounts &entries)
{
    QStringList names;
    for (int i = 0; i < entries.Count(); ++i)
        names.append(entries.Items(i)->LoginName + QLatin1Char('@') + entries.Items(i)->ServerName);
    return names;
}

const collections::ItemNouns UserNouns{QStringLiteral("user"), QStringLiteral("users")};

} // namespace

bool ProxyData::parseUsersFile(QByteArray &bytes, TLocalUsers &into, FileLockHeld held)
{
    if (bytes.isEmpty()) // no file, or one that holds nothing to keep
        return true;
    // On an incomplete read, `into` keeps the users read so far, and the damage notice names them.
    collections::LoadReport report = into.LoadFromFileBytes(bytes);
    if (report.complete())
        return true;
    const QString file = path(UsersFile);
    if (held == FileLockHeld::No) {
        // Another program may be writing the file anew this moment: it is set aside only
        // as it stands under its lock.
        os::FileWriteLock fileLock(file);
        if (!fileLock.tryLock())
            throw collections::CollectionFileError(file, QStringLiteral("another program holds its lock"));
        bytes = readUsersFile().value_or(QByteArray());
        // The partial users from the first read are dropped, so that only the bytes re-read under
        // the lock fill the list.
        into.Clear();
        return parseUsersFile(bytes, into, FileLockHeld::Yes);
    }
    report.keptAs = collections::setAsideDamaged(file);
    // Emptied bytes match what readUsersFile gives for the now missing file, so the next reload
    // sees no change until someone writes the file again.
    bytes.clear();
    notify(collections::damageNotice(QString::fromLatin1(UsersFile), report, mailBoxNames(into), UserNouns));
    return false;
}

void ProxyData::load()
{
    {
        const std::unique_lock lock(users.lock());
        users.Clear();
        // Only the users file is read under the users lock; the accounts and connections below are
        // loaded without it.
        m_usersBytes = readUsersFile().value_or(QByteArray());
        // A file set aside is missing now: every user read is this program's to write.
        if (parseUsersFile(m_usersBytes, users, FileLockHeld::No))
            rememberUsersAsStored(users);
        else
            m_storedUsers.clear();
    }
    accounts.Clear();
    const collections::LoadReport accountsRead = accounts.LoadFromFile(path(AccountsFile));
    if (!accountsRead.keptAs.isEmpty())
        notify(collections::damageNotice(QString::fromLatin1(AccountsFile), accountsRead, entryNames(accounts),
                                         {QStringLiteral("entry"), QStringLiteral("entries")}));
    connections.Clear();
    const collections::LoadReport connectionsRead = connections.LoadFromFile(path(ConnectionsFile));
    if (!connectionsRead.keptAs.isEmpty())
        notify(collections::damageNotice(QString::fromLatin1(ConnectionsFile), connectionsRead,
                                         connections.names(),
                                         {QStringLiteral("connection"), QStringLiteral("connections")}));
    connections.Refresh(collections::TConnections::ProxyPhonebookEntries);
}

void ProxyData::saveUsers(UsersLock lock)
{
    if (lock == UsersLock::Held) {
        // The caller already holds the users lock, and taking it a second time from the same
        // thread would lock it twice.
        saveUsersLocked();
        return;
    }
    const std::unique_lock locked(users.lock());
    saveUsersLocked();
}

void ProxyData::saveUsersLocked()
{
    const QString file = path(UsersFile);
    os::FileWriteLock fileLock(file);
    // The file lock is held over the read, merge and write, so no other writer can slip in
    // between.
    if (!fileLock.tryLock())
        throw collections::CollectionFileError(file, QStringLiteral("another program holds its lock"));
    QByteArray onDiskBytes = readUsersFile().value_or(QByteArray());
    // Equal bytes mean nobody else wrote the file since this program last read or wrote it, so the
    // in-memory list is written as it is.
    if (onDiskBytes != m_usersBytes) {
        TLocalUsers onDisk;
        // What a damaged file could not give is no user removed by another program.
        if (!parseUsersFile(onDiskBytes, onDisk, FileLockHeld::Yes))
            m_storedUsers.clear();
        mergeUsers(onDisk);
    }
    collections::StreamWriter out;
    users.SaveToStream(out);
    QString error;
    if (!os::writeFileDurably(file, out.bytes(), &error))
        throw collections::CollectionFileError(file, error);
    // These records change only after a successful write; a throwing write leaves them as they
    // were, and the next save merges again.
    m_usersBytes = out.bytes();
    rememberUsersAsStored(users);
}

bool ProxyData::reloadUsersIfChanged()
{
    try {
        QByteArray onDiskBytes = readUsersFile().value_or(QByteArray());
        // The common case of an unchanged file returns before the users lock is touched.
        if (onDiskBytes == m_usersBytes)
            return true;
        const std::unique_lock lock(users.lock(), std::try_to_lock);
        if (!lock.owns_lock())
            return false;
        TLocalUsers onDisk;
        // No file lock is taken here unless the file is damaged, and then parseUsersFile takes it
        // itself.
        const bool whole = parseUsersFile(onDiskBytes, onDisk, FileLockHeld::No);
        if (!whole)
            m_storedUsers.clear();
        mergeUsers(onDisk);
        // What is not written yet stays this program's change; after a set-aside the file
        // is missing and every user here is.
        m_usersBytes = onDiskBytes;
        if (whole)
            rememberUsersAsStored(onDisk);
        m_reloadProblem.clear();
    } catch (const collections::CollectionFileError &error) {
        const QString problem = QString::fromUtf8(error.what());
        // The same reason twice gives one notice; a successful reload clears it, so the problem is
        // told again if it returns.
        if (problem != m_reloadProblem)
            notify(problem);
        m_reloadProblem = problem;
    }
    return true;
}

void ProxyData::setNoticeHandler(NoticeHandler handler)
{
    m_noticeHandler = std::move(handler);
    if (!m_noticeHandler)
        return;
    // Held notices go out in the order given and the held list is left empty; a null handler
    // leaves them held.
    for (const QString &notice : std::exchange(m_heldNotices, {}))
        m_noticeHandler(notice);
}

void ProxyData::notify(const QString &notice)
{
    if (m_noticeHandler)
        m_noticeHandler(notice);
    else
        m_heldNotices.append(notice);
}

bool ProxyData::changedHere(const TLocalUser &user) const
{
    const auto stored = m_storedUsers.constFind(nameKey(user.MailBoxName()));
    // A user without a fingerprint (added here, or after a set-aside cleared the map) counts as
    // changed here, so it is kept.
    return stored == m_storedUsers.cend() || *stored != fingerprint(user);
}

void ProxyData::mergeUsers(const TLocalUsers &onDisk)
{
    QList<const TLocalUser *> merged;
    QSet<QString> placed;
    // Example: stored A and B; here A was edited, B removed and C added; the disk holds A, B and a
    // new D. The first loop keeps A from memory, skips B and takes D from the disk; the second
    // loop adds C, giving A, D, C.
    for (int i = 0; i < onDisk.Count(); ++i) {
        const TLocalUser *theirs = onDisk.Items(i);
        const QString key = nameKey(theirs->MailBoxName());
        // Of two disk users whose names fold alike, only the first is kept.
        if (placed.contains(key))
            continue;
        const TLocalUser *mine = users.FindUser(theirs->MailBoxName());
        const bool removedHere = !mine && m_storedUsers.contains(key);
        if (removedHere)
            continue;
        merged.append(mine && changedHere(*mine) ? mine : theirs);
        placed.insert(key);
    }
    for (int i = 0; i < users.Count(); ++i) {
        const TLocalUser *mine = users.Items(i);
        const QString key = nameKey(mine->MailBoxName());
        // A user that is here, unchanged here and missing from the disk was removed by the other
        // program, so it is dropped.
        if (!placed.contains(key) && changedHere(*mine)) {
            merged.append(mine);
            placed.insert(key);
        }
    }
    // Through the stream, so that the users of both lists become items of this one.
    collections::StreamWriter out;
    out.writeInt32(qint32(merged.size()));
    for (const TLocalUser *user : std::as_const(merged))
        user->SaveToStream(out);
    // `merged` points into both lists; every user is written to the stream before Clear() destroys
    // the old items.
    users.Clear();
    collections::StreamReader in(out.bytes());
    users.LoadFromStream(in);
}

void ProxyData::rememberUsersAsStored(const TLocalUsers &stored)
{
    // Replaces every fingerprint, so a user no longer in `stored` stops counting as stored.
    m_storedUsers.clear();
    for (int i = 0; i < stored.Count(); ++i)
        m_storedUsers.insert(nameKey(stored.Items(i)->MailBoxName()), fingerprint(*stored.Items(i)));
}

} // namespace proxy
