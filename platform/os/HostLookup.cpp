/*
 * Resolves host names for TCP connections through a process-wide resolver that setHostResolver can
 * replace. lookupHost answers numeric addresses at once. Any other name goes to a detached thread
 * that runs the current resolver, and the result comes back through a shared PendingLookup. The
 * caller waits in slices, so it can give up on a stop request or a time-out and leave the thread
 * behind.
 */
#include "platform/os/HostLookup.h"

#include "platform/os/CaughtException.h"

#include <QDeadlineTimer>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <system_error>
#include <thread>

namespace os {

namespace {

std::mutex resolverMutex;
HostResolver installedResolver; // empty: the system's

HostResolver currentResolver()
{
    const std::lock_guard locker(resolverMutex);
    // A copy is returned, so a lookup keeps the resolver it started with even if setHostResolver
    // replaces it meanwhile.
    return installedResolver ? installedResolver : HostResolver(systemResolve);
}

HostAddresses addressesOf(const addrinfo *found)
{
    HostAddresses result;
    for (const addrinfo *at = found; at; at = at->ai_next) {
        // An address longer than sockaddr_storage would overflow the copy below, so it is left
        // out.
        if (at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        HostAddress address;
        address.family = at->ai_family;
        address.socketType = at->ai_socktype;
        address.protocol = at->ai_protocol;
        std::memcpy(&address.address, at->ai_addr, at->ai_addrlen);
        address.length = at->ai_addrlen;
        result.addresses.push_back(address);
    }
    return result;
}

// getaddrinfo with the hints of a TCP connection; extraFlags adds AI_NUMERICHOST, say.
std::optional<HostAddresses> resolve(const QString &host, quint16 port, int extraFlags)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | extraFlags;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int lookup = ::getaddrinfo(host.toUtf8().constData(), service.constData(), &hints, &found);
    // Only a call with AI_NUMERICHOST can get none here. systemResolve passes no flags, so its
    // dereference always finds a value.
    if (lookup == EAI_NONAME && (extraFlags & AI_NUMERICHOST))
        return std::nullopt; // a name, not an address
    if (lookup != 0) {
        HostAddresses failed;
        // EAI_SYSTEM puts the reason in errno; every other code has its own text from
        // gai_strerror.
        failed.error = lookup == EAI_SYSTEM ? QString::fromLocal8Bit(std::strerror(errno))
                                            : QString::fromLocal8Bit(::gai_strerror(lookup));
        return failed;
    }
    HostAddresses result = addressesOf(found);
    ::freeaddrinfo(found);
    return result;
}

// The hand-over between the caller and the lookup's thread; shared, so that the one that
// goes last frees it.
struct PendingLookup {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<HostAddresses> result;
};

HostLookup finished(HostAddresses found)
{
    // An answer without addresses counts as a failure even when the resolver gave no reason.
    if (!found.addresses.empty())
        return {HostLookup::Status::Found, std::move(found)};
    if (found.error.isEmpty())
        found.error = QStringLiteral("no address");
    return {HostLookup::Status::Failed, std::move(found)};
}

} // namespace

HostAddresses systemResolve(const QString &host, quint16 port)
{
    return *resolve(host, port, 0);
}

void setHostResolver(HostResolver resolver)
{
    const std::lock_guard locker(resolverMutex);
    installedResolver = std::move(resolver);
}

HostLookup lookupHost(const QString &host, quint16 port, int timeoutMsecs,
                      const std::function<bool()> &stopRequested, int sliceMsecs)
{
    if (std::optional<HostAddresses> numeric = resolve(host, port, AI_NUMERICHOST))
        return finished(std::move(*numeric));
    const QDeadlineTimer deadline(timeoutMsecs);
    const auto pending = std::make_shared<PendingLookup>();
    try {
        // The thread owns a share of pending, so it can still store its result after the caller
        // has returned.
        std::thread([pending, resolver = currentResolver(), host, port] {
            HostAddresses result;
            try {
                result = resolver(host, port);
            } catch (...) {
                result.error = QStringLiteral("the host name lookup failed: %1").arg(caughtExceptionText());
            }
            const std::lock_guard locker(pending->mutex);
            pending->result = std::move(result);
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        // No thread to spare: looked up here, as long as it takes.
        return finished(currentResolver()(host, port));
    }
    std::unique_lock locker(pending->mutex);
    for (;;) {
        const qint64 remaining = deadline.remainingTime();
        // A negative remaining time means no deadline, so the wait goes on in whole slices.
        // Otherwise the last slice is cut to the time left: a 250 ms timeout with 100 ms slices
        // waits 100, 100, then 50.
        const qint64 waitMsecs = remaining < 0 ? sliceMsecs : std::min<qint64>(sliceMsecs, remaining);
        // A result that has arrived wins over a stop request or an expired deadline, which are
        // checked only after it.
        if (pending->done.wait_for(locker, std::chrono::milliseconds(waitMsecs), [&] { return pending->result.has_value(); })) {
            return finished(std::move(*pending->result));
        }
        if (stopRequested && stopRequested())
            return {HostLookup::Status::Stopped, {}};
        if (deadline.hasExpired())
            return {HostLookup::Status::TimedOut, {}};
    }
}

} // namespace os
