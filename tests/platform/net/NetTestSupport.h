#pragma once

#include "integration/support/QtPrinters.h"
#include "platform/net/NetError.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace nettest {

QString kindName(net::NetError::Kind kind);

// Lines as "[line][line]", so that empty lines and blanks show.
QString bracketed(const QList<QByteArray> &lines);

} // namespace nettest
