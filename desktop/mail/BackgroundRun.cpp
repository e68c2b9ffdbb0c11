#include "desktop/mail/BackgroundRun.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <utility>

namespace desktop {

OwnerThreadQueue::OwnerThreadQueue(QObject *parent) : QObject(parent) {}

void OwnerThreadQueue::post(std::function<void()> call)
{
    bool wake = false;
    {
        const std::lock_guard locker(m_mutex);
        m_calls.push_back(std::move(call));
        wake = !std::exchange(m_wakePending, true);
    }
    // One wake-up for the calls that gather until the owning thread takes them: a run that
    // reports faster than the windows draw does not flood the event queue. By name: Qt
    // carries the wake-up itself, nothing of ours crosses in it.
    if (wake)
        QMetaObject::invokeMethod(this, "runQueued", Qt::QueuedConnection);
}

void OwnerThreadQueue::runQueued()
{
    QElapsedTimer slice;
    slice.start();
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard locker(m_mutex);
            if (m_calls.empty()) {
                m_wakePending = false;
                return;
            }
            if (slice.elapsed() >= SliceMs) {
                // the rest after the window's own events (painting, timers, clicks)
                QMetaObject::invokeMethod(this, "runQueued", Qt::QueuedConnection);
                return;
            }
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}

} // namespace desktop
