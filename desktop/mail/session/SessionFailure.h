#pragma once

#include "platform/net/Pop3Error.h"

#include <QString>

namespace desktop {

// The ResultString of an operation that failed with this error.
QString sessionFailureText(const net::Pop3Error &error);

} // namespace desktop
