#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenbry::platform::wayland {

// One connection to sway's IPC socket. Messages both ways are framed the
// i3 way: the six bytes "i3-ipc", the payload's length and the message type
// (32 bits each, in native byte order), then the payload (JSON). Every wait
// is bounded: a compositor that stops answering gives an error, never a
// hang. One thread at a time.
class SwayIpc {
public:
    // Message types: requests, and the binding event of a subscription.
    static constexpr std::uint32_t kRunCommand = 0;
    static constexpr std::uint32_t kSubscribe = 2;
    static constexpr std::uint32_t kEventBit = 0x80000000;
    static constexpr std::uint32_t kWorkspaceEvent = kEventBit | 0;
    static constexpr std::uint32_t kBindingEvent = kEventBit | 5;

    struct Message {
        std::uint32_t type = 0;
        std::string payload;
    };

    // Null (with `error`) when nothing listens at `socketPath`.
    static std::unique_ptr<SwayIpc> connect(const std::string& socketPath, std::string& error);
    ~SwayIpc();
    SwayIpc(const SwayIpc&) = delete;
    SwayIpc& operator=(const SwayIpc&) = delete;

    // For polling: readable when a message (or the end) arrives.
    int fd() const { return fd_; }

    bool send(std::uint32_t type, std::string_view payload, std::chrono::milliseconds timeout, std::string& error);
    // The next message, waiting at most `timeout` for it to begin and as
    // long again for the rest; nothing (with `error`) on a timeout, a closed
    // connection or a message that is not framed as it should be.
    std::optional<Message> read(std::chrono::milliseconds timeout, std::string& error);
    // Sends a request and returns its reply, skipping events that arrive
    // first.
    std::optional<std::string> request(std::uint32_t type, std::string_view payload, std::chrono::milliseconds timeout,
                                       std::string& error);
    // Runs sway commands (several separated by ";"); true when every one
    // succeeded, otherwise `error` holds the first failure.
    bool runCommands(std::string_view commands, std::chrono::milliseconds timeout, std::string& error);
    // Subscribes to events (a JSON array of names, `["binding"]`); true when
    // sway accepted.
    bool subscribe(std::string_view events, std::chrono::milliseconds timeout, std::string& error);

private:
    explicit SwayIpc(int fd) : fd_(fd) {}
    bool readExactly(char* data, std::size_t size, std::chrono::steady_clock::time_point deadline, std::string& error);
    int fd_;
};

} // namespace quenbry::platform::wayland
