#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <stdexcept>

namespace proxy {

// The record file could not be read or written; names the file.
class CollectorRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The unique ids (UIDL) of the messages of one remote account that the collector stored in
// one local mailbox while their deletion on the server may not have been committed yet.
// One file per local mailbox, server, port and login in the collector's state folder. Every
// change is written to a file beside it, flushed to disk and renamed over the old one, so
// after a crash the file holds either the old or the new list, never a cut id that could
// match another message.
//
// A line holds an id: a stored message. A line "id TAB file name TAB bytes" is a pending
// one: written before a window's spool files get their names in the mailbox, so that after
// a crash the next connection can tell, by the named file of that size being there, which
// of them were stored. A pending line that cannot be read (a damaged file) is left out, and
// its message is fetched again; a file of ids alone (as older versions wrote) is all stored.
// Ids with a TAB or a line break are never recorded, so that they cannot be read back as
// something else.
//
// A record over an empty state folder keeps nothing: it is empty and every change is
// dropped, so the collector then works without it.
class CollectorRecord {
public:
    CollectorRecord(const QString &stateDir, const QString &mailBoxName, const QString &server, int port,
                    const QString &login);

    // The file name for that account: the same for names that differ only in letter case
    // (mailbox and server compare that way), distinct for any other difference.
    static QString fileName(const QString &mailBoxName, const QString &server, int port, const QString &login);

    bool enabled() const { return !m_path.isEmpty(); }
    QString filePath() const { return m_path; }

    // Reads the file; a missing file is an empty record. Throws CollectorRecordError.
    void load();
    // The ids of stored messages, pending ones left out.
    bool contains(const QByteArray &uid) const { return m_ids.contains(uid) && !m_pending.contains(uid); }
    QList<QByteArray> ids() const;

    // A message whose file is about to be named in the mailbox.
    struct Pending {
        QByteArray uid;
        QString fileName;  // without folder, as TMailBox names message files
        qint64 bytes = 0;  // the file's size
    };
    QList<Pending> pending() const;

    // Adds the ids as stored, or as pending, and has them on disk before returning, with one
    // write for all of them (empty ids and ids that cannot be recorded are skipped; a pending
    // entry replaces what the record held for its id). Throws CollectorRecordError.
    void add(const QList<QByteArray> &uids);
    void add(const QByteArray &uid) { add(QList<QByteArray>{uid}); }
    void addPending(const QList<Pending> &entries);
    // Every pending id in stored becomes a stored one; every other pending id is forgotten,
    // its message was not stored. Written with one write when anything was pending, after
    // the change in memory. Throws CollectorRecordError.
    void settlePending(const QSet<QByteArray> &stored);
    // Keeps the ids for which keep answers true and writes the change; an empty record
    // removes the file. Throws CollectorRecordError.
    void retain(const std::function<bool(const QByteArray &)> &keep);
    // Forgets every id without reading the file first.
    void clear();

private:
    void save();

    QString m_path;
    bool insert(const QByteArray &uid);

    QList<QByteArray> m_order;
    QSet<QByteArray> m_ids;
    // The pending ids among m_ids, with their files.
    QHash<QByteArray, Pending> m_pending;
};

} // namespace proxy
