/*
 * Helpers for the network tests that turn error kinds, line lists and failed POP3 steps into text
 * that compares and prints readably.
 */
#include "NetTestSupport.h"

#include "platform/net/Pop3Client.h"

namespace nettest {

// Spells out each error kind by its enumerator name; a value outside the listed ones gives "?".
QString kindName(net::NetError::Kind kind)
{
    using Kind = net::NetError::Kind;
    switch (kind) {
    case Kind::ConnectFailed: return QStringLiteral("ConnectFailed");
    case Kind::TimedOut: return QStringLiteral("TimedOut");
    case Kind::DeadlinePassed: return QStringLiteral("DeadlinePassed");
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

QString failureOf(net::Pop3Client &client, const std::function<void(net::Pop3Client &)> &step)
{
    // Only Pop3Error is caught, so any other exception leaves the test as it is. isConnected() is
    // read after the step has failed, which shows whether the failure closed the connection.
    try {
        step(client);
        return QStringLiteral("no error");
    } catch (const net::Pop3Error &error) {
        return QStringLiteral("%1: %2, connected %3").arg(kindName(error.kind()), error.text()).arg(client.isConnected());
    }
}

} // namespace nettest
