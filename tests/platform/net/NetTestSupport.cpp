#include "NetTestSupport.h"

namespace nettest {

QString kindName(net::NetError::Kind kind)
{
    using Kind = net::NetError::Kind;
    switch (kind) {
    case Kind::ConnectFailed: return QStringLiteral("ConnectFailed");
    case Kind::TimedOut: return QStringLiteral("TimedOut");
    case Kind::Closed: return QStringLiteral("Closed");
    case Kind::LineTooLong: return QStringLiteral("LineTooLong");
    case Kind::SendFailed: return QStringLiteral("SendFailed");
    case Kind::BadLine: return QStringLiteral("BadLine");
    case Kind::Refused: return QStringLiteral("Refused");
    case Kind::Malformed: return QStringLiteral("Malformed");
    case Kind::TooLarge: return QStringLiteral("TooLarge");
    case Kind::Stopped: return QStringLiteral("Stopped");
    case Kind::TlsFailed: return QStringLiteral("TlsFailed");
    }
    return QStringLiteral("?");
}

QString bracketed(const QList<QByteArray> &lines)
{
    QString text;
    for (const QByteArray &line : lines)
        text += QLatin1Char('[') + QString::fromUtf8(line) + QLatin1Char(']');
    return text;
}

} // namespace nettest
