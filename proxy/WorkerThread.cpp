#include "proxy/WorkerThread.h"

#include "platform/os/CaughtException.h"

#include <cstdlib>

namespace proxy {

WorkerThread::~WorkerThread()
{
    // A subclass that did not wait would let run() use members already destroyed.
    if (m_thread.joinable())
        std::abort();
}

void WorkerThread::start()
{
    m_finished = false;
    m_thread = std::thread([this] {
        os::outcomeOrFailure([this] { run(); }, [this](const QString &reason) { runFailed(reason); });
        m_finished = true;
    });
}

void WorkerThread::wait()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

} // namespace proxy
