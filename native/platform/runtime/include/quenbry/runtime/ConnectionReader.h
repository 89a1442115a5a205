#pragma once

#include "quenbry/runtime/MainLoop.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace quenbry::runtime {

// Reads a display connection on the main loop: a thread waits until the
// connection's file descriptor has input and posts `read` to the loop; it
// waits again only once that read has run, so reads never pile up. When the
// connection hangs up, one last read is posted and the thread ends. The
// connection itself is only ever touched on the main loop.
class ConnectionReader {
public:
    // Null when no wake-up descriptor can be made.
    static std::unique_ptr<ConnectionReader> start(MainLoop& loop, int fd, std::function<void()> read);
    // Stops and joins the thread; a read already posted no longer runs.
    ~ConnectionReader();
    ConnectionReader(const ConnectionReader&) = delete;
    ConnectionReader& operator=(const ConnectionReader&) = delete;

private:
    ConnectionReader(MainLoop& loop, int fd, int wake, std::function<void()> read);
    void run();

    MainLoop& loop_;
    const int fd_;
    const int wake_; // eventfd: stop the thread
    std::function<void()> read_;
    std::atomic<bool> readPending_{false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::thread thread_;
};

} // namespace quenbry::runtime
