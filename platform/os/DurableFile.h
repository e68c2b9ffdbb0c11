#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

namespace os {

// Writes bytes as the whole new content of path: beside it first, flushed to disk, then
// renamed over it, so that readers see the old file or the new one, never a part. On
// failure the old file stays, nothing is left beside it, and error (when given) says why.
//
// The explicit flush matters: QSaveFile::commit() alone reports success when its buffered
// bytes found no room on a full disk, which would leave an empty file in place.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The same for content that arrives piece by piece (a message as the server sends it), so
// that it never has to be held whole in memory. Nothing is at path before commit()
// succeeded; a writer that goes without committing leaves nothing behind.
class DurableFileWriter {
public:
    explicit DurableFileWriter(const QString &path);

    bool open();
    // False once a write failed; later writes are then ignored.
    bool write(QByteArrayView bytes);
    // Flushes to disk and renames; false when anything failed since open().
    bool commit();
    QString errorString() const;

private:
    QSaveFile m_file;
    bool m_failed = false;
};

} // namespace os
