#include "platform/os/ThreadId.h"

#if defined(Q_OS_LINUX)
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <QThread>
#endif

namespace os {

quint64 currentThreadId()
{
#if defined(Q_OS_LINUX)
    // glibc 2.30+ has gettid(), but the raw call also builds against older C libraries.
    return static_cast<quint64>(::syscall(SYS_gettid));
#else
    return static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
#endif
}

} // namespace os
