#pragma once

#include "platform/os/FileWriteLock.h"
#include "platform/table/Table.h"

#include <functional>

// Table files that more than one program (or more than one run of a program) writes.
namespace table {

// The os::FileWriteLock beside a table file, held for the scope; a writer that does not get
// it within waitMs throws FileError naming the file.
class FileLock {
public:
    explicit FileLock(const QString &path, int waitMs = os::FileWriteLock::DefaultWaitMs);

private:
    os::FileWriteLock m_lock;
};

// Read, change and write under the file's lock, so that what another program wrote since
// this one last read the file is kept: the rows are read again from the file (a missing
// file leaves the rows in memory as they are), `change` is applied to them, and the whole
// table is written. When `change` throws, nothing is written and the exception passes on;
// the table then holds the file's rows again (without a file, what the change did stays, so
// a change should check before it changes: Table::setValues, Table::append). Throws
// FileError when the file cannot be read or written or its lock is not had in time (nothing
// is written then either).
void editFile(Table &table, const QString &path, const std::function<void(Table &)> &change,
              int lockWaitMs = os::FileWriteLock::DefaultWaitMs);

} // namespace table
