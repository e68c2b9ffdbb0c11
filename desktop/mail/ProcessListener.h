#pragma once

#include <QString>

namespace desktop {

// Where a process run reports its steps, in the order it takes them, on the run's thread
// (the windows pass them on to the GUI thread through queued signals). A listener never
// calls back into the run, except requestStop. Every report is ignored unless a listener
// takes it.
class ProcessListener {
public:
    virtual ~ProcessListener() = default;

    // A mail client is running: nothing is sent or deleted. Shown as an error under the
    // caption.
    virtual void mailClientRunning([[maybe_unused]] const QString &caption,
                                   [[maybe_unused]] const QString &text) {}
    // The run has begun: the DelBox view's selected-row count is 0 and the status window
    // shows.
    virtual void runStarted() {}
    // The log starts empty; the entries that follow are numbered from 0 in order.
    virtual void logCleared() {}
    virtual void logEntry([[maybe_unused]] int entry, [[maybe_unused]] const QString &text) {}
    // status is "Ok", the done text or the error text; detail says why a step failed
    // (empty otherwise).
    virtual void entryStatus([[maybe_unused]] int entry, [[maybe_unused]] const QString &status,
                             [[maybe_unused]] const QString &detail) {}
    // The message of the DelBox row with this id was deleted on its server: the row goes.
    virtual void rowDeleted([[maybe_unused]] qint64 rowId) {}
    // An error no step handles ended the run early; runEnded follows.
    virtual void runFailed([[maybe_unused]] const QString &reason) {}
    // The run is over: the status window hides.
    virtual void runEnded() {}
};

} // namespace desktop
