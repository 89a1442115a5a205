/*
 * Builds the mask of mouse event bits and keeps two lists of event monitors: global ones that only
 * observe an event, and local ones that may rewrite or swallow it. Both add calls draw ids from
 * one counter, so an id is unique across the two lists and removeMonitor can erase from both
 * without knowing which kind it was. Each dispatch walks a snapshot of its list and checks the
 * live lists before each call, so handlers may add or remove monitors during delivery.
 */
#include "quenbry/ui/Events.h"

#include <algorithm>

namespace quenbry::ui {

using platform::InputEventType;

// ORs together the bits of the eleven mouse types: the button downs and ups, moves, drags and
// scroll wheel.
platform::InputEventMask mouseEventMask() {
    platform::InputEventMask mask = 0;
    for (auto type : {InputEventType::leftMouseDown, InputEventType::leftMouseUp, InputEventType::rightMouseDown,
                      InputEventType::rightMouseUp, InputEventType::mouseMoved, InputEventType::leftMouseDragged,
                      InputEventType::rightMouseDragged, InputEventType::scrollWheel, InputEventType::otherMouseDown,
                      InputEventType::otherMouseUp, InputEventType::otherMouseDragged}) {
        mask |= platform::eventMaskBit(type);
    }
    return mask;
}

EventMonitorList::MonitorId EventMonitorList::addGlobalMonitor(platform::InputEventMask mask, GlobalHandler handler) {
    global_.push_back({next_, mask, std::move(handler)});
    // Post-increment returns the id just stored and advances the counter shared with
    // addLocalMonitor.
    return next_++;
}

EventMonitorList::MonitorId EventMonitorList::addLocalMonitor(platform::InputEventMask mask, LocalHandler handler) {
    local_.push_back({next_, mask, std::move(handler)});
    return next_++;
}

void EventMonitorList::removeMonitor(MonitorId id) {
    std::erase_if(global_, [id](const auto& e) { return e.id == id; });
    std::erase_if(local_, [id](const auto& e) { return e.id == id; });
}

bool EventMonitorList::contains(MonitorId id) const {
    return std::any_of(global_.begin(), global_.end(), [id](const auto& e) { return e.id == id; }) ||
           std::any_of(local_.begin(), local_.end(), [id](const auto& e) { return e.id == id; });
}

void EventMonitorList::dispatchGlobal(const platform::InputEvent& event) const {
    // A copy, because a handler may add or remove monitors; one removed
    // during this delivery is not called any more.
    const auto monitors = global_;
    for (const auto& m : monitors) {
        // contains reads the live lists, not the snapshot. A monitor added during delivery is not
        // in the snapshot and misses this event.
        if ((m.mask & event.maskBit()) != 0 && contains(m.id)) {
            m.handler(event);
        }
    }
}

// Local monitors form a chain in insertion order, and each matching one receives the event as
// returned by the previous one.
std::optional<platform::InputEvent> EventMonitorList::dispatchLocal(const platform::InputEvent& event) const {
    const auto monitors = local_;
    std::optional<platform::InputEvent> current = event;
    for (const auto& m : monitors) {
        // The mask is tested against the current event, so a handler that changes the event's type
        // changes which later monitors match.
        if ((m.mask & current->maskBit()) != 0 && contains(m.id)) {
            current = m.handler(*current);
            if (!current) {
                // An empty result swallows the event: later monitors never see it, and the caller
                // gets nullopt.
                return std::nullopt;
            }
        }
    }
    return current;
}

} // namespace quenbry::ui
