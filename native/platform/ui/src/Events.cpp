#include "quenbry/ui/Events.h"

#include <algorithm>

namespace quenbry::ui {

using platform::InputEventType;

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

EventMonitors::Token EventMonitors::addGlobalMonitor(platform::InputEventMask mask, GlobalHandler handler) {
    global_.push_back({next_, mask, std::move(handler)});
    return next_++;
}

EventMonitors::Token EventMonitors::addLocalMonitor(platform::InputEventMask mask, LocalHandler handler) {
    local_.push_back({next_, mask, std::move(handler)});
    return next_++;
}

void EventMonitors::removeMonitor(Token token) {
    std::erase_if(global_, [token](const auto& e) { return e.token == token; });
    std::erase_if(local_, [token](const auto& e) { return e.token == token; });
}

void EventMonitors::dispatchGlobal(const platform::InputEvent& event) const {
    // Copy: a handler may add or remove monitors.
    const auto monitors = global_;
    for (const auto& m : monitors) {
        if ((m.mask & event.maskBit()) != 0) {
            m.handler(event);
        }
    }
}

std::optional<platform::InputEvent> EventMonitors::dispatchLocal(const platform::InputEvent& event) const {
    const auto monitors = local_;
    std::optional<platform::InputEvent> current = event;
    for (const auto& m : monitors) {
        if ((m.mask & current->maskBit()) != 0) {
            current = m.handler(*current);
            if (!current) {
                return std::nullopt;
            }
        }
    }
    return current;
}

} // namespace quenbry::ui
