/*
 * Picks the mail session for an account's protocol text; only POP3 has one.
 */
#include "desktop/mail/session/CreateSession.h"

namespace desktop {

std::unique_ptr<TPOP3Send> CreateSession(const QString &proto)
{
    if (proto.isEmpty() || proto == QLatin1String("POP3"))
        return std::make_unique<TPOP3Send>();
    return nullptr;
}

} // namespace desktop
