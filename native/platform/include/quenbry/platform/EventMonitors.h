#pragma once

#include "quenbry/platform/InputEvent.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace quenbry::platform {

// Passive observers of input events, chosen by an event mask (one bit per
// InputEventType), so keyboard and mouse events share one kind of monitor.
// Called and delivered on the main thread only.
//
// A global monitor sees copies of the events that go to other applications
// and cannot change them. A local monitor sees the events that go to this
// process and returns the event to pass it on (possibly changed) or nothing
// to drop it.
class EventMonitors {
public:
    using MonitorId = std::uint64_t; // 0 names no monitor
    using GlobalHandler = std::function<void(const InputEvent&)>;
    using LocalHandler = std::function<std::optional<InputEvent>(const InputEvent&)>;

    virtual ~EventMonitors() = default;

    virtual MonitorId addGlobalMonitor(InputEventMask mask, GlobalHandler handler) = 0;
    virtual MonitorId addLocalMonitor(InputEventMask mask, LocalHandler handler) = 0;
    // Removing an unknown or already removed monitor does nothing. A removed
    // monitor is not called again, even by a delivery in progress.
    virtual void removeMonitor(MonitorId id) = 0;
};

} // namespace quenbry::platform
