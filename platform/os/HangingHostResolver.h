#pragma once

#include "platform/os/HostLookup.h"

#include <memory>

namespace os {

// The stand-in tests put in place of the system's resolver while it lives: every lookup
// hangs until release(), then finds the name at the loopback address. Its state is shared
// with the lookup threads, which may outlive it.
class HangingHostResolver {
public:
    HangingHostResolver();
    ~HangingHostResolver();
    HangingHostResolver(const HangingHostResolver &) = delete;
    HangingHostResolver &operator=(const HangingHostResolver &) = delete;

    void release();
    bool released() const;
    // Waits until a lookup has come to hang here.
    void waitForLookup() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace os
