#pragma once

#include "quenbry/platform/Pasteboard.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _XDisplay;
union _XEvent;

namespace quenbry::platform::linuxos {

// Reads the CLIPBOARD selection from whichever client owns it, on a
// connection and window of the thread that calls (one thread only).
class SelectionReader {
public:
    static std::unique_ptr<SelectionReader> open(const std::string& displayName, std::chrono::milliseconds replyTimeout,
                                                 std::string& error);
    ~SelectionReader();
    SelectionReader(const SelectionReader&) = delete;
    SelectionReader& operator=(const SelectionReader&) = delete;

    // The owner's item (none when there is no owner, it offers nothing this
    // reads, or it does not answer): TARGETS, then the best target of each
    // type, in the owner's order; with `onlyType`, that type alone.
    std::vector<PasteboardItem> read(std::optional<std::string_view> onlyType);

private:
    SelectionReader(_XDisplay* display, std::chrono::milliseconds replyTimeout);

    enum class Outcome { converted, refused, timedOut };
    struct Reply {
        Outcome outcome = Outcome::refused;
        unsigned long type = 0;
        int format = 0;
        std::string bytes;               // format 8 and 16
        std::vector<unsigned long> longs; // format 32
    };
    Reply convert(unsigned long target, unsigned long when);
    bool readProperty(Reply& reply);
    bool waitFor(const std::function<bool(const _XEvent&)>& match, _XEvent& out);
    unsigned long serverTime();
    std::string atomName(unsigned long atom);

    _XDisplay* display_;
    std::chrono::milliseconds replyTimeout_;
    unsigned long window_ = 0;
    unsigned long clipboard_ = 0, targets_ = 0, incr_ = 0, property_ = 0, stamp_ = 0;
};

} // namespace quenbry::platform::linuxos
