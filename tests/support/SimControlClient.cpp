/*
 * Opens a Unix stream socket with send and receive time-outs and sends byte strings whole. It
 * splits replies into LF-ended lines held in buffer_, which readReply() and request() parse as
 * JSON.
 */
#include "SimControlClient.h"

#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace quenbry::test {

SimControlClient::SimControlClient(const std::string& socketPath, std::chrono::seconds timeout)
    : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) {
        return;
    }
    const timeval limit{static_cast<time_t>(timeout.count()), 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, so a path of its full size or longer is refused
    // and connected_ stays false.
    if (socketPath.size() >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

SimControlClient::~SimControlClient() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool SimControlClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE.
        // A short send loops on the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::optional<std::string> SimControlClient::readLine() {
    for (;;) {
        if (const auto lf = buffer_.find('\n'); lf != std::string::npos) {
            std::string line = buffer_.substr(0, lf);
            // Only the first line and its LF are removed. Later bytes from the same recv stay for
            // the next call, so replies come back whole and in order.
            buffer_.erase(0, lf + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

nlohmann::json SimControlClient::readReply() {
    const auto line = readLine();
    return nlohmann::json::parse(line.value_or(""), nullptr, false);
}

nlohmann::json SimControlClient::request(std::string_view line) {
    // When the send fails no reply is awaited, and a discarded value returns at once.
    if (!send(std::string(line) + "\n")) {
        return nlohmann::json(nlohmann::json::value_t::discarded);
    }
    return readReply();
}

} // namespace quenbry::test
