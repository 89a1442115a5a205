#include "WaylandDesktop.h"

#include "quenbry/platform/wayland/WidgetPresenter.h"
#include "quenbry/ui/render/Renderer.h"

#include <cstdio>

namespace quenbry::platform::wayland {

WaylandDesktop::WaylandDesktop(runtime::MainLoop& loop, std::shared_ptr<const ui::FontMetrics> metrics)
    : workspace_(loop), metrics_(std::move(metrics)), context_(loop, metrics_), server_(context_) {}

std::unique_ptr<WaylandDesktop> WaylandDesktop::open(runtime::MainLoop& loop, const std::string& waylandDisplay,
                                                     const std::optional<std::string>& xDisplay, bool globalKeys,
                                                     std::string& error) {
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop(loop, std::make_shared<ui::render::PangoTextMetrics>()));
    // XTest would reach only X clients (Xwayland), not the compositor's own.
    std::string why;
    desktop->keyboard_ = WaylandVirtualKeyboard::open(waylandDisplay, why);
    if (!desktop->keyboard_) {
        error = "QUENBRY_PLATFORM=linux on Wayland needs the compositor's virtual keyboard: " + why;
        return nullptr;
    }
    if (globalKeys) {
        desktop->globalKeys_ = openGlobalKeys(loop, *desktop->keyboard_); // logs when there are none
    }
    // X clients without focus see no clipboard on wlroots compositors.
    desktop->clipboard_ = WlrDataControlClipboard::open(waylandDisplay, why);
    if (!desktop->clipboard_) {
        std::fprintf(stderr, "[Clipboard] no clipboard: %s\n", why.c_str());
    }
    // Layer-shell where the compositor has it, else an X11 window on
    // Xwayland; without either the windows exist but are not shown, and the
    // presenter's choice says why in the log.
    desktop->presenter_ = openWidgetPresenter(desktop->server_, desktop->metrics_, waylandDisplay, xDisplay.value_or(""));
    return desktop;
}

void WaylandDesktop::fill(Platform& platform) {
    platform.keyboard = keyboard_.get();
    platform.workspace = &workspace_;
    platform.pasteboard = clipboard_.get();
    if (platform.accessibility == nullptr) {
        platform.accessibility = &noAccessibility_;
    }
    platform.windowServer = &server_;
}

void WaylandDesktop::finishPosting() { keyboard_->sync(); }

void WaylandDesktop::serveClipboardWhileOwned() {
    if (clipboard_) {
        clipboard_->serveWhileOwned();
    }
}

} // namespace quenbry::platform::wayland
