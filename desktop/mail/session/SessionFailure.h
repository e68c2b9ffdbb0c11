#pragma once

#include "platform/net/Pop3Error.h"

#include <QByteArrayView>
#include <QString>

namespace desktop {

// The ResultString of an operation that failed with this error.
QString sessionFailureText(const net::Pop3Error &error);

// Why an operation of a session that has no connection fails.
QString notConnectedText();

// The ResultString of an operation whose answer went beyond the cap of what is kept of it.
QString answerTooLargeText(QByteArrayView commandLine, qsizetype capBytes);

} // namespace desktop
