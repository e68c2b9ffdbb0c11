#pragma once

#include <QByteArray>
#include <QString>

namespace os {

// Writes bytes as the whole new content of path: beside it first, flushed to disk, then
// renamed over it, so that readers see the old file or the new one, never a part. On
// failure the old file stays, nothing is left beside it, and error (when given) says why.
//
// The explicit flush matters: QSaveFile::commit() alone reports success when its buffered
// bytes found no room on a full disk, which would leave an empty file in place.
bool writeFileDurably(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace os
