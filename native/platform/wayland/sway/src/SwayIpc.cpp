/*
 * Speaks sway's i3-style IPC over a Unix stream socket, with every wait bounded by a deadline.
 * send writes a framed message in chunks, and read pulls a header and a payload through
 * readExactly. request pairs the two and skips events until the reply of the same type.
 * runCommands and subscribe parse that reply's JSON and check each success flag. All traffic uses
 * non-blocking calls behind poll.
 */
#include "quenbry/platform/wayland/SwayIpc.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quenbry::platform::wayland {

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// The six magic bytes plus two 32-bit fields make 14 bytes.
constexpr std::size_t kHeaderSize = sizeof kMagic + 8;
// Far beyond any reply this program asks for (get_tree of a busy desktop is
// a few hundred KiB): a larger length means the stream is out of step.
constexpr std::uint32_t kMaxPayload = 64u << 20;

// A reply's "success", which must be true; its "error" otherwise.
bool succeeded(const nlohmann::json& result, std::string& error) {
    // Example: {"success":false,"error":"Unknown/invalid command"} sets error to that text. A
    // result that is not an object, or that has no string "error", is dumped into the message
    // instead.
    const auto success = result.is_object() ? result.find("success") : result.end();
    if (success != result.end() && success->is_boolean() && success->get<bool>()) {
        return true;
    }
    const auto message = result.is_object() ? result.find("error") : result.end();
    error = message != result.end() && message->is_string() ? message->get<std::string>() : "sway refused: " + result.dump();
    return false;
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at 0, so once the deadline has passed poll gets a zero timeout, never -1, which
    // would wait forever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

std::unique_ptr<SwayIpc> SwayIpc::connect(const std::string& socketPath, std::string& error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating NUL, hence >= rather than >; the memcpy copies that
    // NUL as well.
    if (socketPath.empty() || socketPath.size() >= sizeof address.sun_path) {
        error = socketPath.empty() ? "no sway IPC socket is named" : "the sway IPC socket path is too long";
        return nullptr;
    }
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create a socket: ") + std::strerror(errno);
        return nullptr;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = "cannot connect to sway at " + socketPath + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<SwayIpc>(new SwayIpc(fd));
}

SwayIpc::~SwayIpc() { close(fd_); }

bool SwayIpc::send(std::uint32_t type, std::string_view payload, std::chrono::milliseconds timeout, std::string& error) {
    std::string message(kMagic, sizeof kMagic);
    const auto length = static_cast<std::uint32_t>(payload.size());
    // Length and type are appended in host byte order; the length is the payload size cast to 32
    // bits.
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    // One deadline covers the whole message, however many partial sends it takes.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (std::size_t offset = 0; offset < message.size();) {
        pollfd ready{fd_, POLLOUT, 0};
        if (poll(&ready, 1, remainingMs(deadline)) <= 0) {
            error = "sway does not take the request";
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT keeps a
        // full buffer from blocking past the deadline, and EAGAIN just loops back to poll.
        const ssize_t n = ::send(fd_, message.data() + offset, message.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            error = std::string("the connection to sway failed: ") + std::strerror(errno);
            return false;
        }
        offset += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

bool SwayIpc::readExactly(char* data, std::size_t size, std::chrono::steady_clock::time_point deadline, std::string& error) {
    for (std::size_t offset = 0; offset < size;) {
        pollfd ready{fd_, POLLIN, 0};
        const int polled = poll(&ready, 1, remainingMs(deadline));
        // An interrupted poll retries with whatever time remains.
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            error = "sway did not answer in time";
            return false;
        }
        const ssize_t n = recv(fd_, data + offset, size - offset, MSG_DONTWAIT);
        if (n == 0) {
            error = "sway closed the connection";
            return false;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            error = std::string("the connection to sway failed: ") + std::strerror(errno);
            return false;
        }
        offset += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

std::optional<SwayIpc::Message> SwayIpc::read(std::chrono::milliseconds timeout, std::string& error) {
    char header[kHeaderSize];
    // One byte is read first so an idle connection can wait for a message to begin. The deadline
    // for the other 13 header bytes and the payload starts only once that byte has arrived.
    if (!readExactly(header, 1, std::chrono::steady_clock::now() + timeout, error)) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!readExactly(header + 1, sizeof header - 1, deadline, error)) {
        return std::nullopt;
    }
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) {
        error = "sway sent a message without the i3-ipc header";
        return std::nullopt;
    }
    std::uint32_t length = 0;
    Message message;
    std::memcpy(&length, header + sizeof kMagic, sizeof length);
    std::memcpy(&message.type, header + sizeof kMagic + sizeof length, sizeof message.type);
    // Checked before resizing, so a corrupt length never allocates more than 64 MiB.
    if (length > kMaxPayload) {
        error = "sway sent a message of " + std::to_string(length) + " bytes";
        return std::nullopt;
    }
    message.payload.resize(length);
    if (!readExactly(message.payload.data(), length, deadline, error)) {
        return std::nullopt;
    }
    return message;
}

std::optional<std::string> SwayIpc::request(std::uint32_t type, std::string_view payload, std::chrono::milliseconds timeout,
                                            std::string& error) {
    if (!send(type, payload, timeout, error)) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Each read is given only the time left on this deadline.
        auto message = read(std::chrono::milliseconds(remainingMs(deadline)), error);
        if (!message) {
            return std::nullopt;
        }
        // Replies carry the request's type. Events have the high bit set and are skipped; any
        // other type means the replies are out of step.
        if (message->type == type) {
            return std::move(message->payload);
        }
        if ((message->type & kEventBit) == 0) {
            error = "sway answered a different request";
            return std::nullopt;
        }
    }
}

bool SwayIpc::runCommands(std::string_view commands, std::chrono::milliseconds timeout, std::string& error) {
    const auto reply = request(kRunCommand, commands, timeout, error);
    if (!reply) {
        return false;
    }
    // Parsed without exceptions. Bad JSON yields a discarded value, which is not an array and so
    // is reported as unreadable; an empty array is rejected too.
    const auto results = nlohmann::json::parse(*reply, nullptr, false);
    if (!results.is_array() || results.empty()) {
        error = "sway gave an unreadable answer to a command";
        return false;
    }
    // all_of stops at the first failed result, so error holds that result's message. For example,
    // with "a; b" where b fails, error holds sway's error for b.
    return std::ranges::all_of(results, [&error](const nlohmann::json& result) { return succeeded(result, error); });
}

bool SwayIpc::subscribe(std::string_view events, std::chrono::milliseconds timeout, std::string& error) {
    const auto reply = request(kSubscribe, events, timeout, error);
    // sway answers a subscription with a single object, which is {"success": true} when accepted.
    return reply && succeeded(nlohmann::json::parse(*reply, nullptr, false), error);
}

} // namespace quenbry::platform::wayland
