#include "quenbry/runtime/ConnectionReader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace quenbry::runtime {

std::unique_ptr<ConnectionReader> ConnectionReader::start(MainLoop& loop, int fd, std::function<void()> read) {
    const int wake = eventfd(0, EFD_CLOEXEC);
    if (wake < 0) {
        return nullptr;
    }
    std::unique_ptr<ConnectionReader> reader(new ConnectionReader(loop, fd, wake, std::move(read)));
    reader->thread_ = std::thread([raw = reader.get()] { raw->run(); });
    return reader;
}

ConnectionReader::ConnectionReader(MainLoop& loop, int fd, int wake, std::function<void()> read)
    : loop_(loop), fd_(fd), wake_(wake), read_(std::move(read)) {}

ConnectionReader::~ConnectionReader() {
    *alive_ = false;
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
        // The thread then stops at its next wake-up at the latest.
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    close(wake_);
}

void ConnectionReader::run() {
    while (true) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // While a read is pending the input is still there: look again
        // shortly instead of spinning on it.
        if (poll(fds, 2, readPending_ ? 5 : -1) < 0) {
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        const bool hungUp = (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (((fds[0].revents & POLLIN) != 0 || hungUp) && !readPending_.exchange(true)) {
            loop_.post([weak = std::weak_ptr<bool>(alive_), this] {
                if (auto live = weak.lock(); live && *live) {
                    read_();
                    readPending_ = false;
                }
            });
        }
        if (hungUp) {
            return; // one last read sees the connection gone; nothing more comes
        }
    }
}

} // namespace quenbry::runtime
