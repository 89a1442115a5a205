/*
 * Turns a descriptor number from the environment into a writer, then writes queued PCM buffers to
 * it in order on the writer's serial queue. All checks on the descriptor happen once, in
 * fromEnvironment. After that, the first failed write marks the writer broken, and every buffer
 * enqueued later fails without touching the descriptor.
 */
#include "Audio/PCMPipeWriter.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quenbry::widget {

std::optional<std::int32_t> PCMPipeWriter::parseDescriptor(const std::string& text) {
    std::size_t at = 0;
    bool negative = false;
    // One leading sign is allowed. Whitespace, a second sign or any other character fails, so "-5"
    // parses but " 5" does not.
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // An empty string or a bare sign has no digits.
    if (at == text.size()) {
        return std::nullopt;
    }
    long long value = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        // Stopping just above INT32_MAX keeps the accumulator from overflowing and still lets
        // "-2147483648" through; "+2147483648" gets past this loop but fails the range check
        // below.
        if (value > static_cast<long long>(INT32_MAX) + 1) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

std::unique_ptr<PCMPipeWriter> PCMPipeWriter::fromEnvironment(const Getenv& getenv) {
    const auto text = getenv("WIDGET_AUDIO_PIPE_FD");
    if (!text) {
        return nullptr;
    }
    const auto fd = parseDescriptor(*text);
    // Never standard input, output or error: the bridge owns those.
    if (!fd || *fd <= 2) {
        return nullptr;
    }
    struct stat info {};
    if (fstat(*fd, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode))) {
        return nullptr;
    }
    // Linux has no per-descriptor SIGPIPE switch; the program ignores SIGPIPE
    // (main.cpp), so a closed read end shows up as EPIPE from write().
    const int flags = fcntl(*fd, F_GETFL);
    // If the flags cannot be read, the mode is left as it was; otherwise clearing O_NONBLOCK makes
    // each write wait until the host reads.
    if (flags != -1) {
        fcntl(*fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return std::make_unique<PCMPipeWriter>(*fd);
}

PCMPipeWriter::PCMPipeWriter(int fd) : fd_(fd) {}

void PCMPipeWriter::enqueue(std::vector<std::uint8_t> data, std::function<void(bool)> completion) {
    queue_.async([this, data = std::move(data), completion = std::move(completion)] {
        // Once broken, later buffers fail at once, and their completions still run in enqueue
        // order.
        if (isBroken_.load()) {
            completion(false);
            return;
        }
        if (!writeAll(data)) {
            isBroken_.store(true);
            completion(false);
            return;
        }
        completion(true);
    });
}

bool PCMPipeWriter::writeAll(const std::vector<std::uint8_t>& data) const {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
        // A partial write moves the offset and loops: for 4096 bytes and a first write of 1000,
        // the next call writes the remaining 3096. EINTR retries, while a zero return or any other
        // error fails the whole buffer.
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace quenbry::widget
