/*
 * Runs a control socket on a thread of its own while every request is handled on the main loop.
 * start() binds and secures the socket, then starts serve(), which polls the wake pipe, the
 * listening socket and each client. Each non-blank line goes through post() to the main loop,
 * whose task runs the handler and calls Shared::deliver(). deliver() queues the reply with the
 * client id and writes a byte to the wake pipe, so serve() moves it into that client's output.
 * stop() marks Shared stopped, wakes and joins the thread, then closes the descriptors. Shared is
 * kept alive by the server and by every posted task, so a task that runs after stop() sees the
 * flag and returns.
 */
#include "quenbry/platform/sim/SimControlServer.h"

#include "quenbry/runtime/LineSplitter.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quenbry::platform::sim {

namespace {

// While this many clients are connected the listening socket is left out of poll, so further
// connections wait in the listen backlog of 16 until one closes.
constexpr std::size_t kMaxClients = 32;
// Per connection: requests handed to the main loop and not yet answered, and
// reply bytes not yet sent, beyond which the connection is not read from.
constexpr std::size_t kMaxPending = 64;
constexpr std::size_t kMaxUnsent = 4 * 1024 * 1024;
// The byte count in this text is kMaxLineBytes (1024 * 1024); the two must change together.
const std::string kTooLong = R"({"ok":false,"error":"line longer than 1048576 bytes"})";

// Reads errno, so it is called right after the failing call and before the close() and unlink()
// that could overwrite errno.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// The copy includes the terminating NUL, so the longest accepted path is one byte shorter than
// sun_path.
bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// True when a process accepts connections at `path`.
bool someoneListens(const sockaddr_un& address) {
    // If the probe socket cannot be created, the answer is false, and start() then treats the file
    // as stale and unlinks it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// An empty line also counts as blank; blank lines get no reply and so never raise the pending
// count.
bool isBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

} // namespace

// State shared between the serve thread and main-loop tasks; the mutex guards stopped, replies and
// wakeWrite.
struct SimControlServer::Shared {
    std::mutex mutex;
    bool stopped = false;
    int wakeWrite = -1;
    std::deque<std::pair<std::uint64_t, std::string>> replies;
    runtime::MainLoop* loop = nullptr;
    Handler handler;

    // Both callers hold the mutex, and stop() closes wakeWrite under it, so the byte is never
    // written to a closed descriptor.
    void wake() {
        const char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeWrite, &byte, 1); // a full pipe is already awake
    }

    // Replies queue in the order the main loop finishes tasks; after stop() they are discarded.
    void deliver(std::uint64_t client, std::string reply) {
        std::lock_guard lock(mutex);
        if (stopped) {
            return;
        }
        replies.emplace_back(client, std::move(reply));
        wake();
    }
};

namespace {

// pending counts lines posted and not yet answered; output holds reply text, each reply followed
// by LF.
struct Client {
    int fd = -1;
    runtime::LineSplitter input{SimControlServer::kMaxLineBytes};
    std::string output;
    std::size_t pending = 0;
};

// Over-long lines also go through the main loop, so their error reply keeps its place among that
// connection's replies.
void post(const std::shared_ptr<SimControlServer::Shared>& shared, std::uint64_t id, std::string line, bool tooLong) {
    shared->loop->post([shared, id, line = std::move(line), tooLong] {
        {
            // Checked before the handler runs, so a request still queued when stop() is called is
            // dropped unanswered.
            std::lock_guard lock(shared->mutex);
            if (shared->stopped) {
                return;
            }
        }
        std::string reply;
        if (tooLong) {
            reply = kTooLong;
        } else {
            try {
                reply = shared->handler(line);
            } catch (const std::exception&) {
                // Only std::exception is caught; the request still gets a reply, so its pending
                // slot is freed.
                reply = std::string(R"({"ok":false,"error":"internal error"})");
            }
        }
        shared->deliver(id, std::move(reply));
    });
}

} // namespace

std::unique_ptr<SimControlServer> SimControlServer::start(const std::string& path, runtime::MainLoop& loop, Handler handler,
                                                          std::string& error) {
    sockaddr_un address{};
    if (!fillAddress(path, address)) {
        error = "control socket path is empty or too long: " + path;
        return nullptr;
    }
    struct stat existing {};
    // lstat() rather than stat(), so a symlink at the path counts as "not a socket" and is left
    // alone.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            error = "control socket path exists and is not a socket: " + path;
            return nullptr;
        }
        if (someoneListens(address)) {
            error = "control socket is in use by another process: " + path;
            return nullptr;
        }
        ::unlink(path.c_str()); // stale: its server is gone
    }
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listenFd < 0) {
        error = systemError("cannot create the control socket");
        return nullptr;
    }
    // Not yet listening, so nobody can connect before the mode is 0600.
    if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = systemError("cannot bind the control socket " + path);
        ::close(listenFd);
        return nullptr;
    }
    struct stat bound {};
    // The bound file's device and inode are recorded here so stop() unlinks only this file, not
    // one that replaced it.
    if (::chmod(path.c_str(), 0600) != 0 || ::stat(path.c_str(), &bound) != 0 || ::listen(listenFd, 16) != 0) {
        error = systemError("cannot set up the control socket " + path);
        ::close(listenFd);
        ::unlink(path.c_str());
        return nullptr;
    }
    int wake[2];
    // Non-blocking, so wake() never blocks on a full pipe and serve() can drain it until read()
    // fails.
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = systemError("cannot create the control wake pipe");
        ::close(listenFd);
        ::unlink(path.c_str());
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->wakeWrite = wake[1];
    shared->loop = &loop;
    shared->handler = std::move(handler);
    std::unique_ptr<SimControlServer> server(
        new SimControlServer(path, listenFd, wake[0], bound.st_dev, bound.st_ino, std::move(shared)));
    // The thread holds a raw pointer; the destructor calls stop(), which joins it before the
    // members go away.
    server->thread_ = std::thread([s = server.get()] { s->serve(); });
    return server;
}

SimControlServer::SimControlServer(std::string path, int listenFd, int wakeRead, dev_t device, ino_t inode,
                                   std::shared_ptr<Shared> shared)
    : path_(std::move(path)), listenFd_(listenFd), wakeRead_(wakeRead), device_(device), inode_(inode), shared_(std::move(shared)) {}

SimControlServer::~SimControlServer() { stop(); }

// The thread is joined before wakeRead_ and listenFd_ are closed, because serve() polls them until
// it returns.
void SimControlServer::stop() {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        shared_->wake();
    }
    thread_.join();
    {
        std::lock_guard lock(shared_->mutex);
        ::close(shared_->wakeWrite);
        shared_->wakeWrite = -1;
    }
    ::close(wakeRead_);
    ::close(listenFd_);
    // Remove the file only if it is still ours.
    struct stat current {};
    if (::lstat(path_.c_str(), &current) == 0 && current.st_dev == device_ && current.st_ino == inode_) {
        ::unlink(path_.c_str());
    }
}

void SimControlServer::serve() {
    std::map<std::uint64_t, Client> clients;
    std::uint64_t nextId = 1;
    std::vector<char> buffer(64 * 1024);
    auto closeClient = [&clients](std::uint64_t id) {
        ::close(clients.at(id).fd);
        clients.erase(id);
    };
    for (;;) {
        // The poll set is rebuilt each round; ids runs in parallel with it, with 0 for the pipe
        // and listening socket, since client ids start at 1.
        std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}};
        std::vector<std::uint64_t> ids{0};
        if (clients.size() < kMaxClients) {
            fds.push_back({listenFd_, POLLIN, 0});
            ids.push_back(0);
        }
        for (auto& [id, client] : clients) {
            short events = 0;
            // Back-pressure: at 64 requests in flight or 4 MiB unsent, reading stops until replies
            // drain; POLLOUT is asked only when there is something to send.
            if (client.pending < kMaxPending && client.output.size() < kMaxUnsent) {
                events |= POLLIN;
            }
            if (!client.output.empty()) {
                events |= POLLOUT;
            }
            fds.push_back({client.fd, events, 0});
            ids.push_back(id);
        }
        // There is no timeout: new replies and stop() reach the thread only through the wake pipe.
        // Any poll error other than EINTR ends serving.
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Several wake bytes may have piled up; one drain consumes them all before the swapped-out
        // reply queue is handled.
        if (fds[0].revents != 0) {
            char drain[256];
            while (::read(wakeRead_, drain, sizeof drain) > 0) {
            }
            std::deque<std::pair<std::uint64_t, std::string>> replies;
            {
                std::lock_guard lock(shared_->mutex);
                if (shared_->stopped) {
                    break;
                }
                replies.swap(shared_->replies);
            }
            for (auto& [id, reply] : replies) {
                // A reply for a connection already closed is dropped.
                if (auto it = clients.find(id); it != clients.end()) {
                    it->second.output += reply;
                    it->second.output += '\n';
                    --it->second.pending;
                }
            }
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            if (fds[i].fd == listenFd_) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd >= 0) {
                    // Ids are never reused, so a late reply for a closed connection cannot reach a
                    // newer one.
                    clients[nextId++].fd = fd;
                }
                continue;
            }
            const std::uint64_t id = ids[i];
            Client& client = clients.at(id);
            if (fds[i].revents & POLLOUT) {
                const ssize_t n = ::send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    closeClient(id);
                    continue;
                }
                // A partial send removes only the bytes sent; on EAGAIN n is -1, so nothing is
                // removed.
                client.output.erase(0, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                // POLLHUP and POLLERR also lead to recv(), which returns 0 or an error and so
                // closes the client; each wake-up reads at most 64 KiB.
                const ssize_t n = ::recv(client.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    closeClient(id);
                    continue;
                }
                // Both callbacks run on this thread, as does the decrement when replies arrive, so
                // pending needs no lock.
                client.input.feed(
                    std::string_view(buffer.data(), static_cast<std::size_t>(std::max<ssize_t>(n, 0))),
                    [&](std::string_view line) {
                        if (!isBlank(line)) {
                            ++client.pending;
                            post(shared_, id, std::string(line), false);
                        }
                    },
                    [&] {
                        ++client.pending;
                        post(shared_, id, {}, true);
                    });
            }
        }
    }
    for (auto& [id, client] : clients) {
        ::close(client.fd);
    }
}

} // namespace quenbry::platform::sim
