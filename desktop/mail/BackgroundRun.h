#pragma once

#include "desktop/mail/ProcessListener.h"
#include "desktop/mail/ReceiveListener.h"
#include "platform/os/CaughtException.h"

#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace desktop {

// Calls handed from any thread to the thread this object lives on (the GUI thread), run
// there in the order they were posted. The calls pass through a queue under a standard mutex
// and Qt only wakes the owning thread, so ThreadSanitizer sees every hand-over (a functor
// given to Qt's event queue is not, as Qt is not built with it). It outlives every thread
// that posts to it (a BackgroundRun joins its thread first); calls still queued when it goes
// are dropped.
//
// The calls run in slices of about SliceMs, each followed by the thread's other events, so a
// run that reports faster than the windows can show it never keeps them from painting or
// their timers from firing.
class OwnerThreadQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int SliceMs = 50;

    explicit OwnerThreadQueue(QObject *parent = nullptr);

    void post(std::function<void()> call);

private:
    Q_INVOKABLE void runQueued();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_calls;
    bool m_wakePending = false; // a runQueued is on its way
};

// Passes a run's reports from its worker thread to a listener on the queue's thread (the GUI
// thread, which owns the tables and windows), in the order they were made.
template <class Listener>
class QueuedRunListener : public Listener {
public:
    QueuedRunListener(OwnerThreadQueue &queue, Listener &target) : m_queue(queue), m_target(target) {}

    void mailClientRunning(const QString &caption, const QString &text) override
    {
        post([=](Listener &l) { l.mailClientRunning(caption, text); });
    }
    void runStarted() override { post([](Listener &l) { l.runStarted(); }); }
    void logCleared() override { post([](Listener &l) { l.logCleared(); }); }
    void logEntry(int entry, const QString &text) override { post([=](Listener &l) { l.logEntry(entry, text); }); }
    void entryStatus(int entry, const QString &status, const QString &detail) override
    {
        post([=](Listener &l) { l.entryStatus(entry, status, detail); });
    }
    void runFailed(const QString &reason) override { post([=](Listener &l) { l.runFailed(reason); }); }
    void runEnded() override { post([](Listener &l) { l.runEnded(); }); }

protected:
    template <class Call>
    void post(Call call)
    {
        Listener *target = &m_target;
        m_queue.post([call = std::move(call), target] { call(*target); });
    }

private:
    OwnerThreadQueue &m_queue;
    Listener &m_target;
};

class QueuedReceiveListener final : public QueuedRunListener<ReceiveListener> {
public:
    using QueuedRunListener::QueuedRunListener;

    void boxesEmptied() override { post([](ReceiveListener &l) { l.boxesEmptied(); }); }
    void accountDescription(const QString &description) override
    {
        post([=](ReceiveListener &l) { l.accountDescription(description); });
    }
    void accountCounts(int messages, qint64 size) override
    {
        post([=](ReceiveListener &l) { l.accountCounts(messages, size); });
    }
    void accountFailed(qint64 accountId, const QString &description, const QString &reason) override
    {
        post([=](ReceiveListener &l) { l.accountFailed(accountId, description, reason); });
    }
    void progressMaximum(int maximum) override { post([=](ReceiveListener &l) { l.progressMaximum(maximum); }); }
    void progressStep() override { post([](ReceiveListener &l) { l.progressStep(); }); }
    void rowAppended(const ReceivedRow &row) override { post([=](ReceiveListener &l) { l.rowAppended(row); }); }
    void accountRead(qint64 accountId) override { post([=](ReceiveListener &l) { l.accountRead(accountId); }); }
    void filterHit(qint64 categoryId, qint64 exprId) override
    {
        post([=](ReceiveListener &l) { l.filterHit(categoryId, exprId); });
    }
    void filterHitsSaved() override { post([](ReceiveListener &l) { l.filterHitsSaved(); }); }
};

class QueuedProcessListener final : public QueuedRunListener<ProcessListener> {
public:
    using QueuedRunListener::QueuedRunListener;

    void rowDeleted(qint64 rowId) override { post([=](ProcessListener &l) { l.rowDeleted(rowId); }); }
};

// A run (ReceiveRun, ProcessRun) on a worker thread of its own, so that no network wait
// happens on the GUI thread. Made on the GUI thread with a run whose listener is a queued
// listener on the same queue; `finished` comes on the queue's thread after every report of
// the run. Whatever the run throws ends it as the run's failedBy(reason) says (a failed
// outcome, told to its listener or carried in the outcome), never the program. requestStop may be called at any time; the destructor asks the run to stop and
// waits for its thread (at most about a second: the runs' waits look at the stop request).
template <class Run>
class BackgroundRun {
public:
    using Finished = std::function<void(typename Run::Outcome)>;

    BackgroundRun(std::unique_ptr<Run> run, OwnerThreadQueue &queue, Finished finished)
        : m_run(std::move(run)), m_queue(queue), m_finished(std::move(finished))
    {
    }
    ~BackgroundRun()
    {
        m_run->requestStop();
        if (m_thread.joinable())
            m_thread.join();
    }
    BackgroundRun(const BackgroundRun &) = delete;
    BackgroundRun &operator=(const BackgroundRun &) = delete;

    void start()
    {
        m_thread = std::thread([this] {
            const typename Run::Outcome outcome = os::outcomeOrFailure(
                [this] { return m_run->run(); }, [this](const QString &reason) { return m_run->failedBy(reason); });
            m_queue.post([finished = m_finished, outcome] { finished(outcome); });
        });
    }
    void requestStop() { m_run->requestStop(); }

private:
    std::unique_ptr<Run> m_run;
    OwnerThreadQueue &m_queue;
    Finished m_finished;
    std::thread m_thread;
};

} // namespace desktop
