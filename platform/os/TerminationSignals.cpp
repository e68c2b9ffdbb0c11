#include "platform/os/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace os {

namespace {

// A signal handler may only do async-signal-safe work: it writes the signal number into
// one end of a socket pair, and a notifier on the other end runs the callback in the
// event loop.
int g_signalPipe[2] = {-1, -1};

void onPosixSignal(int signal)
{
    const char number = char(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &number, 1);
}

} // namespace

void watchTerminationSignals(QObject *context, std::function<void(int)> onSignal)
{
    static QSocketNotifier *notifier = nullptr;
    if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    delete notifier;
    notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onSignal] {
        char number = 0;
        if (::read(g_signalPipe[1], &number, 1) == 1)
            onSignal(int(number));
    });

    struct sigaction action = {};
    action.sa_handler = onPosixSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

} // namespace os
