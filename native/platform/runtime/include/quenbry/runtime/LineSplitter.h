#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quenbry::runtime {

// Splits a byte stream into LF-terminated lines (the widget's bridge, the
// simulated desktop's control socket). Empty lines are skipped. A line that
// grows past `maxLineBytes` without its LF is reported once through
// `onOverflow` and discarded up to the next LF. Each byte is scanned once, so
// a long line arriving in many small reads costs linear time.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxLineBytes) : maxLineBytes_(maxLineBytes) {}

    void feed(std::string_view bytes, const std::function<void(std::string_view line)>& onLine,
              const std::function<void()>& onOverflow);

    // Bytes held for an unterminated line (not counting a discarded one).
    std::size_t pendingBytes() const { return buffer_.size(); }
    bool isDiscarding() const { return discarding_; }

private:
    std::size_t maxLineBytes_;
    std::string buffer_;
    std::size_t scanFrom_ = 0; // bytes of buffer_ before this hold no LF
    bool discarding_ = false;
};

} // namespace quenbry::runtime
