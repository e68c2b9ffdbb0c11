#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>

namespace bench {

// A TCP relay on 127.0.0.1 that stands for a distant server: every connection it accepts
// is joined to 127.0.0.1:targetPort, and every chunk of bytes read on one side is written
// to the other side delayMsecs after it was read, in order (the delay applies to each
// chunk, so bytes keep flowing while earlier ones are under way, as on a long line; a
// round trip takes twice the delay). Runs on a thread of its own from construction to
// destruction; the relay buffers whatever the peers send.
class DelayRelay {
public:
    struct Options {
        quint16 targetPort = 0;
        int delayMsecs = 25;
        // When not empty: every line equal to it (CR LF after it) that the server sends is
        // dropped, e.g. "PIPELINING" to hide a capability from a client.
        QByteArray dropServerLine;
    };

    // Throws std::runtime_error when it cannot listen.
    explicit DelayRelay(const Options &options);
    ~DelayRelay();

    DelayRelay(const DelayRelay &) = delete;
    DelayRelay &operator=(const DelayRelay &) = delete;

    quint16 port() const { return m_port; }

private:
    void serve();

    Options m_options;
    int m_listenFd = -1;
    int m_wakeFds[2] = {-1, -1};  // a pipe that ends the thread's poll
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace bench
