#pragma once

#include "proxy/MailBoxSizes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace os {
class NamedLock;
}

namespace proxy {

// One message file of a mailbox listing.
struct TStatMailRec {
    qint64 Time = 0;   // last-write time of the file, seconds since 1970 (UTC)
    qint64 Size = 0;   // bytes of the file
    // Bytes of the message as a client receives it (the file less its stuffed dots): what
    // LIST and STAT report, as other POP3 servers do. Size stays the file's, for the UIDL.
    qint64 MessageSize = 0;
    QString FileName;  // without folder
    bool Deleted = false;
};

// A mailbox store operation that failed (folder missing, disk full, file gone); names the file.
class MailBoxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A local user's message folder: one file "mf" + ten digits + ".msg" per message, holding the
// message as the remote server sent it after RETR (dot-stuffing kept, lines ended by CR LF,
// a lone CR or LF inside a line kept, no final "." line). Message numbers are positions in the listing of the last Scan, from 1.
//
// The listing is in arrival order. A stored message is named with the next number of the
// folder's sequence (from FirstArrivalNumber on; the last one given out is kept in
// SequenceFileName, so that no name comes back after its message was deleted); files named
// before (numbers below it, drawn at random, or any other *.msg name) come first, by their
// last-write time. The message sizes are kept beside the files (MailBoxSizes).
//
// Threads: the listing (Scan, MarkDeleted, ClearDeletions, CommitDeletions and the message
// readers) belongs to the one POP3 session that holds the mailbox lock; Store is called by
// the collector while it holds the lock.
//
// The mailbox lock belongs to the folder, not to this object: it is the lock file
// LockFileName in the folder (os::NamedLock), so a TMailBox made anew for the same folder
// (the users list re-read after another program changed it), another thread or another
// process running the proxy on the same folder all wait for the one holder. The lock is
// not tied to a thread; it is released by Unlock on the object that took it, or with it.
class TMailBox {
public:
    static constexpr int LockTimeoutMs = 60000;
    static constexpr const char *LockFileName = ".mailbox.lock";
    static constexpr const char *SequenceFileName = ".mailbox.sequence";
    // Stored messages are numbered from here on; older names were drawn below it.
    static constexpr qint64 FirstArrivalNumber = 1000000000;
    static constexpr qint64 LastArrivalNumber = 9999999999;

    // Whether a name in the folder is one of the mailbox's own files (the lock, the sequence,
    // the sizes): never a message, never to be touched by others.
    static bool IsOwnFile(const QString &name);

    // Takes each piece of a reply as it is read from the message file.
    using PieceSink = std::function<void(QByteArrayView piece)>;

    TMailBox();
    ~TMailBox();
    TMailBox(const TMailBox &) = delete;
    TMailBox &operator=(const TMailBox &) = delete;

    // Stores the path; a non-empty path without a trailing "/" gets one.
    void SetPath(const QString &path);
    QString Path() const;

    int Count() const { return int(m_items.size()); }
    // The sum of the message sizes.
    qint64 TotalSize() const { return m_totalSize; }
    const QList<TStatMailRec> &Items() const { return m_items; }

    // Rebuilds the listing from the folder's *.msg files, in arrival order; clears every
    // deletion mark. Reads no message file whose size is known (see MailBoxSizes).
    void Scan();

    // Writes text as a new message file, byte for byte (a line ends only at CR LF; a lone CR
    // or LF stays inside its line), the last line ended by CR LF. The file is written under a name that does not match *.msg,
    // flushed to disk, then renamed, so no reader ever sees it half-written. Throws
    // MailBoxError (and leaves no file behind) when it cannot be stored. Returns the name.
    QString Store(const QByteArray &text);
    // Store in two steps, for a message too large to hold in memory: the caller writes the
    // message (in the file form above) durably to a SpoolPath(), which no listing shows, and
    // Adopt then names it like Store does; Adopt throws MailBoxError and removes the spool
    // file when it cannot.
    QString SpoolPath() const;
    QString Adopt(const QString &spoolPath);
    // Adopt in two steps, for a caller that writes the names down before the files take
    // them (the collector's record): FreeNames gives out the next count names of the
    // folder's sequence, in order (and notes them given out, so that it throws MailBoxError
    // when it cannot), and AdoptAs renames a spool file to one of them, never replacing a
    // file; it throws MailBoxError and removes the spool file when it cannot. Call both
    // under the mailbox lock, so that nobody takes the names in between; adopt the spools
    // in the order their messages arrived. messageBytes is the message's own size (the
    // file less its stuffed dots) when the caller counted it while writing; -1: the file is
    // read to measure it.
    QStringList FreeNames(int count);
    void AdoptAs(const QString &spoolPath, const QString &name, qint64 messageBytes = -1);

    // Message n (1..Count; callers check the range) as RETR sends it: the file as it is,
    // then "." CR LF (after a CR LF where the last line has none). The pieces go to sink as
    // the file is read, so no message is held whole. Throws MailBoxError, before the first
    // piece when the file cannot be opened.
    void MessageFile(int n, const PieceSink &sink) const;
    // The same for TOP: the header lines of message n, the empty line after them and at
    // most `lines` body lines; the file is read no further.
    void MessageTop(int n, int lines, const PieceSink &sink) const;
    // The message's own size (TStatMailRec::MessageSize).
    qint64 MessageSize(int n) const;
    // The file name with every "." replaced by ":", then ":" size ":" time.
    QString MessageUid(int n) const;

    void MarkDeleted(int n);
    void ClearDeletions();
    // Deletes the files of the marked messages; files that cannot be deleted stay.
    void CommitDeletions();

    // Takes the folder's lock, waiting at most timeoutMs; answers whether it was taken. A
    // lock this object holds already is not taken twice: the call waits and answers false.
    bool Lock(int timeoutMs = LockTimeoutMs);
    // Frees the lock this object took; without one it does nothing.
    void Unlock();
    // Whether this object holds its folder's lock.
    bool IsLocked() const;

private:
    // The listing position of message n; throws std::out_of_range outside 1..Count.
    qsizetype index(int n) const;
    QString filePath(int n) const;
    void sendExcerpt(int n, int bodyLines, const PieceSink &sink) const;
    void renameWithoutReplacing(const QString &temporary, const QString &name);
    void noteSize(const QString &name, qint64 messageBytes) const;

    mutable QMutex m_pathMutex; // the path is set on the main thread and read by others
    QString m_path;
    QList<TStatMailRec> m_items;
    qint64 m_totalSize = 0;
    MessageSizes m_knownSizes; // of the last Scan's files

    mutable QMutex m_lockMutex; // guards m_lock, which Lock and Unlock may reach from two threads
    std::unique_ptr<os::NamedLock> m_lock;
};

} // namespace proxy
