#pragma once

#include <QList>
#include <QString>

namespace os {

// Flushes the contents of many open files to disk as one batch: writeback is started for
// all of them before any is waited for, so the disk and the file system's journal take
// them together instead of one flush each. Answers false, with the cause in error, when
// any of them failed.
bool syncFilesTogether(const QList<int> &fileDescriptors, QString *error = nullptr);

// Flushes a folder's entries to disk, so that names created or renamed in it last.
bool syncFolder(const QString &path, QString *error = nullptr);

} // namespace os
