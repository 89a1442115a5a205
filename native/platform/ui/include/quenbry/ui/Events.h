#pragma once

#include "quenbry/platform/EventMonitors.h"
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

// The monitor registry of one window server, on the shared monitor
// interface so mouse and key monitors are one kind: a global monitor observes
// events that go to other applications (it can neither change nor swallow
// them); a local monitor sees events before this application's windows do
// and returns the event to deliver (possibly changed) or nothing to swallow
// it. Masks are InputEventMask bits.
class EventMonitorList final : public platform::EventMonitors {
public:
    MonitorId addGlobalMonitor(platform::InputEventMask mask, GlobalHandler handler) override;
    MonitorId addLocalMonitor(platform::InputEventMask mask, LocalHandler handler) override;
    void removeMonitor(MonitorId id) override;

    // Runs the global monitors whose mask matches.
    void dispatchGlobal(const platform::InputEvent& event) const;
    // Runs the local monitors in the order added; stops when one swallows.
    std::optional<platform::InputEvent> dispatchLocal(const platform::InputEvent& event) const;
    std::size_t count() const { return global_.size() + local_.size(); }

private:
    template <typename H>
    struct Entry {
        MonitorId id;
        platform::InputEventMask mask;
        H handler;
    };
    bool contains(MonitorId id) const;
    std::vector<Entry<GlobalHandler>> global_;
    std::vector<Entry<LocalHandler>> local_;
    MonitorId next_ = 1;
};

// Mask of every mouse event type.
platform::InputEventMask mouseEventMask();

} // namespace quenbry::ui
