#pragma once

#include "quenbry/runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>

namespace quenbry::platform::sim {

// Serves JSON lines on a Unix stream socket: each line a client sends is run
// by `handler` on the main loop (so the world is only touched there), and its
// reply goes back as one line, in request order per connection. The socket
// is served by a thread of its own.
//
// A line longer than kMaxLineBytes is dropped up to its LF and answered with
// an error; the connection stays up. Blank lines are skipped.
class SimControlServer {
public:
    using Handler = std::function<std::string(std::string_view line)>;
    static constexpr std::size_t kMaxLineBytes = 1024 * 1024;

    // Listens at `path` (mode 0600). A socket file left by a dead process is
    // replaced; a path where something still listens, or that is not a
    // socket, is an error. Returns null and sets `error` on failure.
    static std::unique_ptr<SimControlServer> start(const std::string& path, runtime::MainLoop& loop, Handler handler,
                                                   std::string& error);
    ~SimControlServer();
    SimControlServer(const SimControlServer&) = delete;
    SimControlServer& operator=(const SimControlServer&) = delete;

    // Closes every connection, ends the thread and removes the socket file.
    // Requests not yet run are dropped. Idempotent; call on the main thread.
    void stop();

    const std::string& path() const { return path_; }

    struct Shared;

private:
    SimControlServer(std::string path, int listenFd, int wakeRead, dev_t device, ino_t inode, std::shared_ptr<Shared> shared);
    void serve();

    std::string path_;
    int listenFd_;
    int wakeRead_;
    dev_t device_;
    ino_t inode_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    bool stopped_ = false;
};

} // namespace quenbry::platform::sim
