#pragma once

#include "quenbry/runtime/SerialQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::widget {

// Writes captured PCM to the pipe (or socket) the host handed over at launch,
// one buffer at a time, in order, on a serial queue of its own so that a
// blocking write never holds up the main thread. Once a write fails the
// writer is broken for good: the host closed its end.
class PCMPipeWriter {
public:
    using Getenv = std::function<std::optional<std::string>(const std::string&)>;

    // The writer for the descriptor named by "WIDGET_AUDIO_PIPE_FD", or null
    // when it is unset, not a 32-bit decimal integer, 0 to 2, not open, or
    // neither a FIFO nor a socket.
    static std::unique_ptr<PCMPipeWriter> fromEnvironment(const Getenv& getenv);
    // The number in `text` as "WIDGET_AUDIO_PIPE_FD" gives it, or none.
    static std::optional<std::int32_t> parseDescriptor(const std::string& text);

    explicit PCMPipeWriter(int fd);

    // Writes `data` on the writer's queue, after every buffer enqueued
    // before it, then calls `completion` there with the outcome.
    void enqueue(std::vector<std::uint8_t> data, std::function<void(bool)> completion);
    // Waits until every buffer enqueued so far has been written or failed.
    void drain() { queue_.drain(); }

    int fd() const { return fd_; }
    bool isBroken() const { return isBroken_.load(); }

private:
    bool writeAll(const std::vector<std::uint8_t>& data) const;

    const int fd_;
    std::atomic<bool> isBroken_{false};
    runtime::SerialQueue queue_{"com.quenbry.widget.audio-pipe"}; // last: joined before the rest goes
};

} // namespace quenbry::widget
