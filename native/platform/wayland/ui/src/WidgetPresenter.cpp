/*
 * Chooses how the widget is shown. A Wayland layer-shell presenter is tried when a Wayland display
 * is named or set in the environment, and an X11 window is tried after it. Each failure's reason
 * is kept, so the log says why a fallback was taken or why nothing is shown. The result is null
 * only when both fail or neither display is known.
 */
#include "quenbry/platform/wayland/WidgetPresenter.h"

#include "quenbry/platform/linux/X11Presenter.h"
#include "quenbry/platform/wayland/WaylandLayerPresenter.h"

#include <cstdio>
#include <cstdlib>

namespace quenbry::platform::wayland {

namespace {

// An explicit name wins. An empty name with the variable unset gives "", which the caller reads as
// no such display.
std::string orEnvironment(const std::string& name, const char* variable) {
    if (!name.empty()) {
        return name;
    }
    const char* value = std::getenv(variable);
    return value != nullptr ? value : "";
}

} // namespace

std::unique_ptr<ui::Presenter> openWidgetPresenter(ui::WindowServer& server, std::shared_ptr<const ui::FontMetrics> metrics,
                                                   const std::string& waylandDisplay, const std::string& x11Display) {
    std::string reasons;
    const std::string wayland = orEnvironment(waylandDisplay, "WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        std::string error;
        if (auto presenter = WaylandLayerPresenter::open(server, metrics, wayland, error)) {
            return presenter;
        }
        reasons = error;
    }
    const std::string x11 = orEnvironment(x11Display, "DISPLAY");
    if (!x11.empty()) {
        std::string error;
        if (auto presenter = linuxos::X11Presenter::open(server, metrics, x11.c_str(), error)) {
            if (!reasons.empty()) {
                // Printed only when Wayland was tried and failed before X11 succeeded.
                std::fprintf(stderr, "[Widget] %s: showing the widget as an X11 window on %s\n", reasons.c_str(), x11.c_str());
            }
            return presenter;
        }
        // Reasons are joined with "; ", for example a Wayland error followed by the X11 error.
        reasons += (reasons.empty() ? "" : "; ") + error;
    }
    if (reasons.empty()) {
        reasons = "neither WAYLAND_DISPLAY nor DISPLAY is set";
    }
    std::fprintf(stderr, "[Widget] the widget cannot be shown: %s\n", reasons.c_str());
    return nullptr;
}

} // namespace quenbry::platform::wayland
