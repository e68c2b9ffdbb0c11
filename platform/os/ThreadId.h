#pragma once

#include <QtGlobal>

namespace os {

// The calling thread's numeric id as the operating system shows it: the kernel thread id
// on Linux (what ps, top and /proc list), the thread id Qt reports elsewhere. Log lines
// carry it so that an administrator can match them to a running thread.
quint64 currentThreadId();

} // namespace os
