#pragma once

#include <QByteArray>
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
// One file per local mailbox, server, port and login in the collector's state folder; one
// id per line. Every change is written to a file beside it, flushed to disk and renamed
// over the old one, so after a crash the file holds either the old or the new list, never
// a cut id that could match another message.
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
    bool contains(const QByteArray &uid) const { return m_ids.contains(uid); }
    QList<QByteArray> ids() const { return m_order; }

    // Adds the ids and has them on disk before returning, with one write for all of them
    // (empty and known ids are skipped). Throws CollectorRecordError.
    void add(const QList<QByteArray> &uids);
    void add(const QByteArray &uid) { add(QList<QByteArray>{uid}); }
    // Keeps the ids for which keep answers true and writes the change; an empty record
    // removes the file. Throws CollectorRecordError.
    void retain(const std::function<bool(const QByteArray &)> &keep);
    // Forgets every id without reading the file first.
    void clear();

private:
    void save();

    QString m_path;
    QList<QByteArray> m_order;
    QSet<QByteArray> m_ids;
};

} // namespace proxy
