#pragma once

#include <QString>

#include <sys/socket.h>

#include <functional>
#include <vector>

namespace os {

// One address a host name stands for, ready for socket() and connect().
struct HostAddress {
    int family = AF_UNSPEC;
    int socketType = SOCK_STREAM;
    int protocol = 0;
    sockaddr_storage address{};
    socklen_t length = 0;
};

// What looking a host name up came to: its addresses, or why there are none.
struct HostAddresses {
    std::vector<HostAddress> addresses;
    QString error; // the resolver's reason when there is no address
};

// Looks host up for a TCP connection to port. It may block for as long as the system's
// resolver takes; lookupHost below runs it where a stop request can leave it behind.
using HostResolver = std::function<HostAddresses(const QString &host, quint16 port)>;

// The system's resolver (getaddrinfo).
HostAddresses systemResolve(const QString &host, quint16 port);

// Puts resolver in place of the system's for every later lookup (tests hand in one that
// blocks until they release it); an empty one restores the system's.
void setHostResolver(HostResolver resolver);

// The outcome of lookupHost.
struct HostLookup {
    enum class Status { Found, Failed, TimedOut, Stopped };
    Status status = Status::Failed;
    HostAddresses found;
};

// Looks host up with the resolver in place, waiting at most until timeoutMsecs have passed
// and looking at stopRequested (when given) every sliceMsecs. A numeric address needs no
// resolver and is answered at once; a name is looked up on a thread of its own, which is
// left to finish alone (its answer dropped) when the wait ends by the stop request or the
// time-out, so a resolver that hangs never holds the caller.
HostLookup lookupHost(const QString &host, quint16 port, int timeoutMsecs,
                      const std::function<bool()> &stopRequested, int sliceMsecs);

} // namespace os
