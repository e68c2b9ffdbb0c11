#pragma once

#include "platform/os/DurableFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace proxy {

// Appends a piece of a message with every line end made CR LF, as the mailbox's files hold
// them: CR LF stays, a lone CR or a lone LF becomes CR LF. The piece must not end in a lone
// CR whose LF comes with the next piece (LineSplitter::nextPiece never cuts there).
void appendWithCrLf(QByteArray &out, QByteArrayView piece);

// A message on its way from a remote server into a mailbox folder, written piece by piece
// as it arrives, so that no message is too large to collect. The spool file (a name from
// TMailBox::SpoolPath, which no listing shows) becomes a message only when the mailbox
// adopts it; until then, and whenever anything failed, it is removed when the spool goes.
//
// Writing never throws: the first failure is kept, later pieces are dropped, so that the
// caller can read the server's answer to its end and the connection stays in step.
class MessageSpool {
public:
    explicit MessageSpool(const QString &path);
    ~MessageSpool();
    MessageSpool(const MessageSpool &) = delete;
    MessageSpool &operator=(const MessageSpool &) = delete;

    bool open();
    void write(QByteArrayView piece);
    // Flushes the file to disk under its spool name; false when anything failed.
    bool finish();
    // The spool file is a message now and no longer removed.
    void adopted() { m_finished = false; }

    const QString &path() const { return m_path; }
    // Why the spool failed; empty while it did not.
    const QString &error() const { return m_error; }
    qint64 bytesWritten() const { return m_bytes; }

private:
    void failed();

    QString m_path;
    os::DurableFileWriter m_file;
    QByteArray m_buffer;
    qint64 m_bytes = 0;
    QString m_error;
    bool m_finished = false;
};

} // namespace proxy
