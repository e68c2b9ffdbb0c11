#pragma once

#include "desktop/mail/session/TPOP3Send.h"

#include <QString>

#include <memory>

namespace desktop {

// The session for an account's proto: "POP3" or empty give a POP3 session; every other
// value (the comparison is exact) gives none, IMAP and web-mail accounts included until
// their adapters exist. A caller reports an account without a session as that account's
// failure.
std::unique_ptr<TPOP3Send> CreateSession(const QString &proto);

} // namespace desktop
