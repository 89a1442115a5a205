#pragma once

// Waiting for a real desktop, which changes state on its own time.
#include "quenbry/platform/Accessibility.h"

#include <chrono>
#include <functional>
#include <thread>

namespace quenbry::test {

// Polls `condition` until it holds or 10 s pass.
inline bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Waits until the focused element belongs to the application with this
// pid, as `ax` sees it.
inline bool waitForFocus(platform::Accessibility& ax, int pid) {
    return eventually([&] {
        const auto app = ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedApplication");
        const auto field = ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement");
        const auto* element = app.as<platform::AXElement>();
        return element != nullptr && *element == ax.applicationElement(pid) && field.ok();
    });
}

} // namespace quenbry::test
