#pragma once

#include "quenbry/platform/InputEvent.h"
#include "quenbry/ui/Geometry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace quenbry::ui {

class Window;

inline Point toPoint(platform::EventLocation l) { return {l.x, l.y}; }
inline platform::EventLocation toLocation(Point p) { return {p.x, p.y}; }

// An input event as a window delivers it: the shared event record (its
// location in global screen coordinates) plus the location in the window.
struct MouseEvent {
    platform::InputEvent event;
    Point locationInWindow;
    Window* window = nullptr;

    platform::InputEventType type() const { return event.type; }
};

// Global and local event monitors, with the window server's semantics:
// a global monitor observes events that go to other applications (it can
// neither change nor swallow them); a local monitor sees events before this
// application's windows do and returns the event to deliver (possibly
// changed) or nothing to swallow it. Masks are InputEventMask bits.
class EventMonitors {
public:
    using GlobalHandler = std::function<void(const platform::InputEvent&)>;
    using LocalHandler = std::function<std::optional<platform::InputEvent>(const platform::InputEvent&)>;
    using Token = std::uint64_t;

    Token addGlobalMonitor(platform::InputEventMask mask, GlobalHandler handler);
    Token addLocalMonitor(platform::InputEventMask mask, LocalHandler handler);
    // Removing an unknown or removed token does nothing.
    void removeMonitor(Token token);

    // Runs the global monitors whose mask matches.
    void dispatchGlobal(const platform::InputEvent& event) const;
    // Runs the local monitors in the order added; none when one swallows.
    std::optional<platform::InputEvent> dispatchLocal(const platform::InputEvent& event) const;
    std::size_t count() const { return global_.size() + local_.size(); }

private:
    template <typename H>
    struct Entry {
        Token token;
        platform::InputEventMask mask;
        H handler;
    };
    std::vector<Entry<GlobalHandler>> global_;
    std::vector<Entry<LocalHandler>> local_;
    Token next_ = 1;
};

// Mask of every mouse event type.
platform::InputEventMask mouseEventMask();

} // namespace quenbry::ui
