#include "desktop/mail/BackgroundRun.h"

#include <QMetaObject>

namespace desktop {

OwnerThreadQueue::OwnerThreadQueue(QObject *parent) : QObject(parent) {}

void OwnerThreadQueue::post(std::function<void()> call)
{
    {
        const std::lock_guard locker(m_mutex);
        m_calls.push_back(std::move(call));
    }
    // By name: Qt carries the wake-up itself, nothing of ours crosses in it.
    QMetaObject::invokeMethod(this, "runQueued", Qt::QueuedConnection);
}

void OwnerThreadQueue::runQueued()
{
    for (;;) {
        std::function<void()> call;
        {
            const std::lock_guard locker(m_mutex);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        call();
    }
}

} // namespace desktop
