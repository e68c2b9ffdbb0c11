#include "bench/common/DelayRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

constexpr qsizetype ReadChunkBytes = 64 * 1024;
// The poll wakes at least this often, so that a lost wake-up costs no more.
constexpr int LongestPollMsecs = 100;

// The errno number is appended so the message shows why the call failed.
[[noreturn]] void fail(const std::string &what)
{
    throw std::runtime_error(what + ": " + std::to_string(errno));
}

void makeNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Nagle is turned off so small writes leave at once and only the relay's own delay is added.
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port.
    address.sin_port = htons(port);
    return address;
}

// Bytes read at one moment, to be written delay later; an empty chunk with `end` set
// passes the end of the stream on.
struct Chunk {
    Clock::time_point due;
    QByteArray bytes;
    bool end = false;
};

// One direction of a joined connection.
struct Direction {
    int from = -1;
    int to = -1;
    std::deque<Chunk> pending;
    // Counts the bytes of the front chunk already sent when a send went out only in part.
    qsizetype writtenOfFront = 0;
    bool readEnded = false;
    bool finished = false;  // the end passed on, or the peer gone
    QByteArray dropLine;    // "LINE\r\n" to be dropped, empty when none
    // Records whether the last chunk read ended with '\n', so a drop line at the very start of the
    // next chunk counts as whole.
    bool atLineStart = true;

    bool frontDue(Clock::time_point now) const { return !pending.empty() && pending.front().due <= now; }
};

struct Joined {
    Direction up;    // client to server
    Direction down;  // server to client

    // up holds the client as from and the server as to, and down holds the same two descriptors
    // swapped, so closing up's pair closes each socket exactly once.
    ~Joined()
    {
        close(up.from);
        close(up.to);
    }
    bool finished() const { return up.finished && down.finished; }
};

// Drops every such line that is whole in this chunk.
void dropLines(Direction &d, QByteArray &bytes)
{
    qsizetype from = 0;
    for (;;) {
        qsizetype at = -1;
        // At offset 0 the line counts only if the previous chunk ended a line.
        if (from == 0 && d.atLineStart && bytes.startsWith(d.dropLine)) {
            at = 0;
        } else {
            // Searching from two bytes before the last cut finds the "\r\n" that ended the
            // previous line, so back-to-back lines go too. With dropLine "X\r\n",
            // "A\r\nX\r\nX\r\nB" first loses the X at 3; the search from 1 then finds the second
            // X, now also at 3, leaving "A\r\nB".
            const qsizetype lineEnd = bytes.indexOf("\r\n" + d.dropLine, qMax<qsizetype>(from - 2, 0));
            if (lineEnd < 0)
                return;
            at = lineEnd + 2;
        }
        bytes.remove(at, d.dropLine.size());
        from = at;
    }
}

void readSide(Direction &d, int delayMsecs)
{
    QByteArray bytes(ReadChunkBytes, Qt::Uninitialized);
    const ssize_t n = recv(d.from, bytes.data(), size_t(bytes.size()), 0);
    // Nothing is readable yet, so the direction waits for the next poll.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    const Clock::time_point due = Clock::now() + std::chrono::milliseconds(delayMsecs);
    // Zero bytes or a hard error ends the stream. The end marker is queued behind earlier chunks
    // with its own due time, so the end also arrives delayed.
    if (n <= 0) {
        d.readEnded = true;
        d.pending.push_back({due, {}, true});
        return;
    }
    bytes.truncate(n);
    if (!d.dropLine.isEmpty())
        dropLines(d, bytes);
    // Computed after dropping, from the bytes actually forwarded.
    d.atLineStart = bytes.endsWith('\n');
    d.pending.push_back({due, bytes, false});
}

// Writes what is due; false when the peer is gone.
bool writeSide(Direction &d, Clock::time_point now)
{
    while (d.frontDue(now)) {
        Chunk &front = d.pending.front();
        if (front.end) {
            // The half-close passes the end on while the other direction keeps flowing; anything
            // queued after the end is discarded.
            shutdown(d.to, SHUT_WR);
            d.finished = true;
            d.pending.clear();
            return true;
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE.
        const ssize_t n = send(d.to, front.bytes.constData() + d.writtenOfFront,
                               size_t(front.bytes.size() - d.writtenOfFront), MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        d.writtenOfFront += n;
        // A partial send keeps the chunk and its offset, and the rest goes on a later pass.
        if (d.writtenOfFront < front.bytes.size())
            return true;
        d.pending.pop_front();
        d.writtenOfFront = 0;
    }
    return true;
}

} // namespace

DelayRelay::DelayRelay(const Options &options)
    : m_options(options)
{
    // The pipe lets the destructor wake a poll that may otherwise sleep for up to
    // LongestPollMsecs.
    if (pipe(m_wakeFds) != 0)
        fail("pipe");
    m_listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(m_listenFd, 64) != 0)
        fail("cannot listen on 127.0.0.1");
    socklen_t length = sizeof address;
    // After binding to port 0, reads back the port the kernel chose.
    getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    m_port = ntohs(address.sin_port);
    // The thread starts last, once every member that serve reads is set.
    m_thread = std::thread([this] { serve(); });
}

DelayRelay::~DelayRelay()
{
    m_stop = true;
    const char wake = 0;
    [[maybe_unused]] const ssize_t written = write(m_wakeFds[1], &wake, 1);
    // Joining before closing keeps the listening and pipe descriptors open while serve may still
    // poll them.
    m_thread.join();
    close(m_listenFd);
    close(m_wakeFds[0]);
    close(m_wakeFds[1]);
}

void DelayRelay::serve()
{
    std::list<Joined> joined;
    const QByteArray dropLine =
        m_options.dropServerLine.isEmpty() ? QByteArray() : m_options.dropServerLine + "\r\n";
    while (!m_stop) {
        const Clock::time_point now = Clock::now();
        // Slots 0 and 1 are the wake pipe and the listener. Each joined pair then adds four slots,
        // from and to for up and then for down, the layout the loop below walks with at.
        std::vector<pollfd> fds{{m_wakeFds[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        int timeoutMsecs = LongestPollMsecs;
        for (Joined &j : joined) {
            for (Direction *d : {&j.up, &j.down}) {
                fds.push_back({d->from, short(d->readEnded ? 0 : POLLIN), 0});
                // Write readiness is requested only when a chunk is due; otherwise an idle
                // writable socket would wake the loop at once.
                fds.push_back({d->to, short(d->frontDue(now) ? POLLOUT : 0), 0});
                if (!d->pending.empty() && d->pending.front().due > now) {
                    // Rounding up keeps the poll from ending just before the due time and
                    // spinning; 2.3 ms left waits 3 ms.
                    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(d->pending.front().due - now);
                    timeoutMsecs = std::min<int>(timeoutMsecs, int(wait.count()));
                }
            }
        }
        // EINTR falls through with no events set, while any other poll error ends the thread.
        if (poll(fds.data(), fds.size(), timeoutMsecs) < 0 && errno != EINTR)
            return;
        if (fds[1].revents & POLLIN) {
            const int client = accept(m_listenFd, nullptr, nullptr);
            const int server = client < 0 ? -1 : socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in target = loopback(m_options.targetPort);
            // The connect blocks; only after it succeeds are both sockets made non-blocking and
            // joined.
            if (server >= 0 && connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0) {
                makeNonBlocking(client);
                makeNonBlocking(server);
                Joined &j = joined.emplace_back();
                j.up.from = j.down.to = client;
                j.up.to = j.down.from = server;
                j.down.dropLine = dropLine;
            } else {
                if (client >= 0)
                    close(client);
                if (server >= 0)
                    close(server);
            }
        }
        std::size_t at = 2;
        // A pair joined in this round has no slots yet, so the at bound stops before it and it is
        // polled next round.
        for (auto it = joined.begin(); it != joined.end() && at < fds.size();) {
            bool alive = true;
            for (Direction *d : {&it->up, &it->down}) {
                // Hang-up and error also trigger a read, so recv reports the end.
                if (!d->readEnded && (fds[at].revents & (POLLIN | POLLHUP | POLLERR)))
                    readSide(*d, m_options.delayMsecs);
                // writeSide runs on every pass, whether or not POLLOUT was set. It sits before the
                // && so one dead direction does not keep the other from writing.
                alive = writeSide(*d, Clock::now()) && alive;
                at += 2;
            }
            // Erasing runs ~Joined, which closes both sockets.
            it = alive && !it->finished() ? std::next(it) : joined.erase(it);
        }
    }
}

} // namespace bench
