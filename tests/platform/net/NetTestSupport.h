#pragma once

#include "integration/support/QtPrinters.h"
#include "platform/net/NetError.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace net {
class Pop3Client;
}

namespace nettest {

QString kindName(net::NetError::Kind kind);

// Lines as "[line][line]", so that empty lines and blanks show.
QString bracketed(const QList<QByteArray> &lines);

// Runs a step that is to fail: "Kind: text, connected 0|1" with whether the connection is
// still open after it; "no error" when it did not fail.
QString failureOf(net::Pop3Client &client, const std::function<void(net::Pop3Client &)> &step);

} // namespace nettest
