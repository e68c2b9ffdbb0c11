#pragma once

#include <QString>

namespace proxy {

// The mailbox name proposed for a new local user: the first character of the full name and
// the text after its last blank ("Ann Lee Smith" gives "ASmith"); the first character alone
// when the name has no blank; empty for an empty name.
QString proposedMailBoxName(const QString &fullName);

} // namespace proxy
