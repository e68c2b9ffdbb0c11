#include "platform/net/NetError.h"

namespace net {

// Holds the kind next to the runtime_error's UTF-8 text.
NetError::NetError(Kind kind, const QString &text)
    : std::runtime_error(text.toStdString())
    , m_kind(kind)
{
}

} // namespace net
