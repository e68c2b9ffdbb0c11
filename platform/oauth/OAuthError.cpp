/*
 * The message is kept as the UTF-8 what() text, which message() reads back.
 */
#include "platform/oauth/OAuthError.h"

namespace oauth {

OAuthError::OAuthError(Kind kind, const QString &message) : std::runtime_error(message.toStdString()), m_kind(kind)
{
}

} // namespace oauth
