#pragma once

#include <QString>

namespace desktop {

// The reports every desktop run (receive, process) makes, in the order it takes its steps.
// The calls come on the run's thread: the windows pass them on to the GUI thread through
// queued signals (the order stays), the command line acts on them at once. A listener
// never calls back into the run, except its requestStop. Every report is ignored unless a
// listener takes it.
class RunListener {
public:
    virtual ~RunListener() = default;

    // A mail client is running: the run does not start and nothing has changed. Shown as
    // an error under the caption.
    virtual void mailClientRunning([[maybe_unused]] const QString &caption,
                                   [[maybe_unused]] const QString &text) {}
    // The run has begun (what that shows, each run says).
    virtual void runStarted() {}
    // The log starts empty; the entries that follow are numbered from 0 in order.
    virtual void logCleared() {}
    virtual void logEntry([[maybe_unused]] int entry, [[maybe_unused]] const QString &text) {}
    // status is "Ok", the done text or the error text; detail says why a step failed
    // (empty otherwise), for a tooltip or the command line.
    virtual void entryStatus([[maybe_unused]] int entry, [[maybe_unused]] const QString &status,
                             [[maybe_unused]] const QString &detail) {}
    // An error no step handles ended the run early; runEnded follows. Shown as an error.
    virtual void runFailed([[maybe_unused]] const QString &reason) {}
    // The run is over, completed, stopped or failed (what that shows, each run says).
    virtual void runEnded() {}
};

} // namespace desktop
