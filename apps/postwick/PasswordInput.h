#pragma once

#include <QString>
#include <QTextStream>

namespace postwick {

// The password for a new mailbox or remote account. In a terminal it is asked for twice
// without being shown; otherwise it is the first line of `in`. Throws std::runtime_error
// for an empty password or two that differ. `what` names it in the prompt and the errors
// ("the password of mailbox ann").
QString readNewPassword(QTextStream &in, const QString &what);

} // namespace postwick
