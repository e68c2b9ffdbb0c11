#pragma once

#include "proxy/MessageExcerpt.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace proxy {

// Removes the spool files (TMailBox::SpoolPath) that a collector which ended without
// finishing its window left in a mailbox folder, and answers how many. A spool file is never
// needed once the collector that wrote it has ended: the collector's record names the
// message files a window's spools were to become, never the spools. Call it only while no
// collector runs on the folder.
int removeLeftSpoolFiles(const QString &folder);

// A message on its way from a remote server into a mailbox folder, written piece by piece
// as it arrives, so that no message is too large to collect. The bytes are written as they
// came: a lone CR or LF inside a line stays what it was. The spool file (a name from
// TMailBox::SpoolPath, which no listing shows) becomes a message only when the mailbox
// adopts it; until then, and whenever anything failed, it is removed when the spool goes.
//
// Writing never throws: the first failure is kept, later pieces are dropped, so that the
// caller can read the server's answer to its end and the connection stays in step. The
// file stays open after finish() so that a window of spools is flushed to disk together
// (os::syncFilesTogether on their handles) before they are adopted.
class MessageSpool {
public:
    explicit MessageSpool(const QString &path);
    ~MessageSpool();
    MessageSpool(const MessageSpool &) = delete;
    MessageSpool &operator=(const MessageSpool &) = delete;

    bool open();
    void write(QByteArrayView piece);
    // Hands every byte to the system (not yet to the disk); false when anything failed.
    bool finish();
    // The open file, for flushing to disk; -1 once closed.
    int handle() const { return int(m_file.handle()); }
    void close() { m_file.close(); }
    // The spool file is a message now and no longer removed.
    void adopted() { m_adopted = true; }

    const QString &path() const { return m_path; }
    // Why the spool failed; empty while it did not.
    const QString &error() const { return m_error; }
    qint64 bytesWritten() const { return m_bytes; }
    // The message's own size, as LIST reports it (the bytes written less their stuffed
    // dots), counted as they were written so that storing need not read the file again.
    qint64 messageBytes() const { return m_measure.unstuffedBytes(); }

private:
    void writeBuffer();
    void failed();

    QString m_path;
    QFile m_file;
    QByteArray m_buffer;
    qint64 m_bytes = 0;
    MessageExcerpt m_measure{MessageExcerpt::WholeMessage};
    QString m_error;
    bool m_opened = false;
    bool m_adopted = false;
};

} // namespace proxy
