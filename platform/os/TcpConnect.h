#pragma once

#include <QString>

#include <functional>

namespace os {

// The outcome of connectTcp: a connected socket descriptor, or why there is none.
struct TcpConnection {
    enum class Status { Connected, Failed, TimedOut, Stopped };
    Status status = Status::Failed;
    qintptr descriptor = -1;  // owned by the caller when Connected
    QString error;            // the system's reason when Failed ("Connection refused", ...)
};

// Connects a TCP socket to host (a name or an address) and port, trying the host's
// addresses in turn, within timeoutMsecs in all. The wait is cut into slices of sliceMsecs
// that call stopRequested (when given), so that a connect to a host that does not answer
// ends soon after a stop request instead of at its time-out. Looking the name up (lookupHost)
// counts against the same time-out and ends by the stop request likewise.
TcpConnection connectTcp(const QString &host, quint16 port, int timeoutMsecs,
                         const std::function<bool()> &stopRequested, int sliceMsecs);

// Closes a descriptor connectTcp gave that nothing took over.
void closeDescriptor(qintptr descriptor);

} // namespace os
