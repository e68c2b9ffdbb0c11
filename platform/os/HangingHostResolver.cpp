/*
 * Installs a resolver whose lookups block on the shared State until release(). waitForLookup lets
 * a test see a lookup arrive.
 */
#include "platform/os/HangingHostResolver.h"

#include <condition_variable>
#include <mutex>

namespace os {

struct HangingHostResolver::State {
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool isReleased = false;
    bool lookedUp = false;
};

HangingHostResolver::HangingHostResolver() : m_state(std::make_shared<State>())
{
    // The lambda holds its own reference to the state, so a lookup thread still waiting after the
    // destructor keeps that state alive.
    setHostResolver([state = m_state](const QString &, quint16 port) {
        {
            std::unique_lock locker(state->mutex);
            state->lookedUp = true;
            state->changed.notify_all();
            state->changed.wait(locker, [&state] { return state->isReleased; });
        }
        // The host asked for is ignored; the numeric loopback address resolves without a name
        // lookup.
        return systemResolve(QStringLiteral("127.0.0.1"), port);
    });
}

HangingHostResolver::~HangingHostResolver()
{
    // Releasing first lets any hanging lookup finish before the system's resolver is put back.
    release();
    setHostResolver({});
}

void HangingHostResolver::release()
{
    const std::lock_guard locker(m_state->mutex);
    m_state->isReleased = true;
    m_state->changed.notify_all();
}

bool HangingHostResolver::released() const
{
    const std::lock_guard locker(m_state->mutex);
    return m_state->isReleased;
}

void HangingHostResolver::waitForLookup() const
{
    std::unique_lock locker(m_state->mutex);
    m_state->changed.wait(locker, [this] { return m_state->lookedUp; });
}

} // namespace os
