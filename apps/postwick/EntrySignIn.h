#pragma once

#include "proxy/Accounts.h"

#include <QString>
#include <QTextStream>

namespace postwick {

// "entries signin": the browser sign-in of the user's OAuth2 entry at `server` (and `login`,
// when the server has several entries), its tokens stored in the data folder. The address
// to open is printed on `out`, for a terminal without a browser the desktop could start.
// Needs the command's QCoreApplication; blocks until the sign-in ends. Throws
// cli::UsageError or std::runtime_error with the reason.
void signInEntry(const QString &dataDir, const proxy::TLocalUser &user, const QString &server, const QString &login,
                 QTextStream &out);

} // namespace postwick
