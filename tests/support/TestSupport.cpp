/*
 * Implements LogCapture's searches under its mutex. Pipe owns both ends of a close-on-exec pipe,
 * writes strings whole, and hands back completed lines while a partial one waits in pending_.
 */
#include "TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace quenbry::test {

bool LogCapture::contains(std::string_view line) const {
    std::lock_guard lock(mutex_);
    for (const auto& l : lines_) {
        if (l == line) {
            return true;
        }
    }
    return false;
}

std::size_t LogCapture::count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& l : lines_) {
        // Matches by prefix, so "[net]" counts every line logged with that tag, while contains()
        // needs the exact line.
        n += l.starts_with(prefix) ? 1 : 0;
    }
    return n;
}

Pipe::Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    read = fds[0];
    write = fds[1];
}

Pipe::~Pipe() {
    closeRead();
    closeWrite();
}

void Pipe::closeRead() {
    if (read >= 0) {
        ::close(read);
        // Setting the end to -1 makes a second close, including the destructor's, do nothing.
        read = -1;
    }
}

void Pipe::closeWrite() {
    if (write >= 0) {
        ::close(write);
        write = -1;
    }
}

void Pipe::writeAll(std::string_view bytes) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(write, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("pipe write failed");
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::string> Pipe::readAvailableLines() {
    const int flags = ::fcntl(read, F_GETFL);
    ::fcntl(read, F_SETFL, flags | O_NONBLOCK);
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(read, buf, sizeof buf);
        if (n <= 0) break;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    ::fcntl(read, F_SETFL, flags);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = pending_.find('\n', start)) != std::string::npos; start = lf + 1) {
        lines.push_back(pending_.substr(start, lf - start));
    }
    // Example: pending_ "a\nb\nc" yields "a" and "b" and keeps "c" for the next call.
    pending_.erase(0, start);
    return lines;
}

} // namespace quenbry::test
