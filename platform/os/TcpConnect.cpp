#include "platform/os/TcpConnect.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace os {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Waits until the connect under way on fd ends; Connected, Failed with the reason, or the
// deadline's or the stop request's end.
TcpConnection awaitConnect(int fd, const QDeadlineTimer &deadline, const std::function<bool()> &stopRequested,
                           int sliceMsecs)
{
    for (;;) {
        const qint64 remaining = deadline.remainingTime();
        const int waitMsecs = int(remaining < 0 ? sliceMsecs : std::min<qint64>(sliceMsecs, remaining));
        pollfd watched{fd, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, waitMsecs);
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0)
                return {TcpConnection::Status::Connected, fd, {}};
            return {TcpConnection::Status::Failed, -1, systemError(error)};
        }
        if (ready < 0 && errno != EINTR)
            return {TcpConnection::Status::Failed, -1, systemError(errno)};
        if (stopRequested && stopRequested())
            return {TcpConnection::Status::Stopped, -1, {}};
        if (deadline.hasExpired())
            return {TcpConnection::Status::TimedOut, -1, {}};
    }
}

} // namespace

TcpConnection connectTcp(const QString &host, quint16 port, int timeoutMsecs,
                         const std::function<bool()> &stopRequested, int sliceMsecs)
{
    const QDeadlineTimer deadline(timeoutMsecs);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int lookup = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    if (lookup != 0)
        return {TcpConnection::Status::Failed, -1,
                lookup == EAI_SYSTEM ? systemError(errno) : QString::fromLocal8Bit(::gai_strerror(lookup))};
    TcpConnection outcome{TcpConnection::Status::Failed, -1, QStringLiteral("no address")};
    for (const addrinfo *address = found; address; address = address->ai_next) {
        const int fd = ::socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                address->ai_protocol);
        if (fd < 0) {
            outcome = {TcpConnection::Status::Failed, -1, systemError(errno)};
            continue;
        }
        if (::connect(fd, address->ai_addr, address->ai_addrlen) == 0)
            outcome = {TcpConnection::Status::Connected, fd, {}};
        else if (errno == EINPROGRESS)
            outcome = awaitConnect(fd, deadline, stopRequested, sliceMsecs);
        else
            outcome = {TcpConnection::Status::Failed, -1, systemError(errno)};
        if (outcome.status == TcpConnection::Status::Connected)
            break;
        ::close(fd);
        if (outcome.status != TcpConnection::Status::Failed)
            break;
    }
    ::freeaddrinfo(found);
    return outcome;
}

void closeDescriptor(qintptr descriptor)
{
    if (descriptor >= 0)
        ::close(int(descriptor));
}

} // namespace os
