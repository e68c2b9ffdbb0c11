#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace os {

// Writes bytes as the whole new content of path: beside it first, flushed to disk, then
// renamed over it, so that readers see the old file or the new one, never a part. On
// failure the old file stays, nothing is left beside it, and error (when given) says why.
//
// The new file is the user's alone (0600), whatever the old one allowed. A symbolic link at
// path is refused, never written through: the rename would replace only the link, and a
// writer that followed it would overwrite a file anywhere the link points.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The same for content that arrives piece by piece, so that it never has to be held whole
// in memory. Nothing is at path before commit() succeeded; a writer that goes without
// committing leaves nothing behind.
class DurableFileWriter {
public:
    explicit DurableFileWriter(const QString &path);
    ~DurableFileWriter();
    DurableFileWriter(const DurableFileWriter &) = delete;
    DurableFileWriter &operator=(const DurableFileWriter &) = delete;

    bool open();
    // False once a write failed; later writes are then ignored.
    bool write(QByteArrayView bytes);
    // Flushes to disk and renames; false when anything failed since open().
    bool commit();
    QString errorString() const { return m_error; }

private:
    bool nameBeside();
    bool fail(const QString &reason);
    bool failWithErrno();
    void discard();

    QString m_path;
    // The file's name beside the target; empty while it has none (an unnamed file).
    QByteArray m_beside;
    int m_fd = -1;
    bool m_failed = false;
    QString m_error;
};

} // namespace os
