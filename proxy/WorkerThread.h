#pragma once

#include <QString>

#include <atomic>
#include <thread>

namespace proxy {

// A thread that runs run() once. The proxy's threads use it instead of QThread because its
// start and its join are the standard library's, which ThreadSanitizer sees: Qt starts its
// threads detached and hands over through wait conditions the sanitizer cannot see, so every
// value a QThread wrote and its owner read after wait() showed as a race.
//
// A subclass calls wait() in its destructor, before its own members go.
class WorkerThread {
public:
    WorkerThread() = default;
    virtual ~WorkerThread();
    WorkerThread(const WorkerThread &) = delete;
    WorkerThread &operator=(const WorkerThread &) = delete;

    void start();
    // Waits until run() has returned; at once when the thread never started or was waited for.
    void wait();
    // run() has returned (the thread may still be winding down; wait() joins it).
    bool isFinished() const { return m_finished.load(); }

protected:
    virtual void run() = 0;
    // Reports that run() threw (out of memory, say): the thread ends, the program goes on.
    virtual void runFailed(const QString &reason) = 0;

private:
    std::thread m_thread;
    std::atomic<bool> m_finished{false};
};

} // namespace proxy
