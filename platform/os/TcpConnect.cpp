/*
 * Resolves the host, then tries its addresses in turn with a non-blocking connect whose wait is
 * polled in slices, checking the stop request and the shared deadline between them. A socket that
 * connects is handed to the caller; every other socket is closed here. A failure on one address
 * moves on to the next, while a time-out or stop ends the whole attempt.
 */
#include "platform/os/TcpConnect.h"

#include "platform/os/HostLookup.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
        // A deadline without end gives a negative remaining time, so each wait is a full slice;
        // otherwise the last slice shrinks, e.g. slice 200 with 50 left waits 50.
        const int waitMsecs = int(remaining < 0 ? sliceMsecs : std::min<qint64>(sliceMsecs, remaining));
        pollfd watched{fd, POLLOUT, 0};
        const int ready = ::poll(&watched, 1, waitMsecs);
        if (ready > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            // Writability only says the connect ended; SO_ERROR tells whether it succeeded or why
            // it failed.
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0)
                return {TcpConnection::Status::Connected, fd, {}};
            return {TcpConnection::Status::Failed, -1, systemError(error)};
        }
        // A poll cut by a signal just goes round again; any other poll error fails.
        if (ready < 0 && errno != EINTR)
            return {TcpConnection::Status::Failed, -1, systemError(errno)};
        // The stop request is checked before the deadline, so a stop that lands as the time runs
        // out reports Stopped.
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
    // Started before the lookup, so the time the lookup takes is deducted from the connects'
    // share.
    const QDeadlineTimer deadline(timeoutMsecs);
    const HostLookup lookup = lookupHost(host, port, timeoutMsecs, stopRequested, sliceMsecs);
    switch (lookup.status) {
    case HostLookup::Status::Found:
        break;
    case HostLookup::Status::Failed:
        return {TcpConnection::Status::Failed, -1, lookup.found.error};
    case HostLookup::Status::TimedOut:
        return {TcpConnection::Status::TimedOut, -1, {}};
    case HostLookup::Status::Stopped:
        return {TcpConnection::Status::Stopped, -1, {}};
    }
    // Stays as the answer only when the lookup found no addresses; otherwise it holds the last
    // address's outcome.
    TcpConnection outcome{TcpConnection::Status::Failed, -1, QStringLiteral("no address")};
    for (const HostAddress &address : lookup.found.addresses) {
        // Non-blocking, so that connect returns at once with EINPROGRESS and the wait goes through
        // awaitConnect.
        const int fd = ::socket(address.family, address.socketType | SOCK_NONBLOCK | SOCK_CLOEXEC, address.protocol);
        if (fd < 0) {
            outcome = {TcpConnection::Status::Failed, -1, systemError(errno)};
            continue;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address.address), address.length) == 0)
            outcome = {TcpConnection::Status::Connected, fd, {}};
        else if (errno == EINPROGRESS)
            outcome = awaitConnect(fd, deadline, stopRequested, sliceMsecs);
        else
            outcome = {TcpConnection::Status::Failed, -1, systemError(errno)};
        // A connected descriptor is left open for the caller; every other outcome closes it below.
        if (outcome.status == TcpConnection::Status::Connected)
            break;
        ::close(fd);
        // A time-out or stop applies to every address, so only Failed moves on to the next one.
        if (outcome.status != TcpConnection::Status::Failed)
            break;
    }
    return outcome;
}

void closeDescriptor(qintptr descriptor)
{
    if (descriptor >= 0)
        ::close(int(descriptor));
}

} // namespace os
