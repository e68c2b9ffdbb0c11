#pragma once

#include <QObject>
#include <functional>

namespace os {

// Calls onSignal(signal number) on the thread of `context` (its event loop) when the
// process receives SIGINT or SIGTERM. Installed
// once per process; later calls replace the callback.
void watchTerminationSignals(QObject *context, std::function<void(int)> onSignal);

} // namespace os
