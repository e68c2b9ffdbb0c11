#pragma once

#include <QString>
#include <QTextStream>

namespace cli {

enum class EmptyPassword { Refused, Allowed };

// A new password given on the command line's input. In a terminal it is asked for twice
// without being shown; otherwise it is the first line of `in` (no line at all is the empty
// password). Throws std::runtime_error for two entries that differ, and for an empty (or
// blank) password unless it is allowed. `what` names it in the prompt and the errors
// ("the password of mailbox ann").
QString readNewPassword(QTextStream &in, const QString &what, EmptyPassword empty = EmptyPassword::Refused);

// A password to check (a login): in a terminal asked for once without being shown;
// otherwise the first line of `in` (no line at all is the empty password). `what` names it
// in the prompt ("the password of identity ann").
QString readPassword(QTextStream &in, const QString &what);

} // namespace cli
