#include "WaylandDesktop.h"

#include "X11Desktop.h"

#include "quenbry/platform/wayland/WidgetPresenter.h"
#include "quenbry/ui/render/Renderer.h"

#include <cstdio>
#include <cstdlib>

namespace quenbry::platform::wayland {

WaylandDesktop::WaylandDesktop(runtime::MainLoop& loop, std::shared_ptr<const ui::FontMetrics> metrics)
    : loop_(loop), workspace_(loop), metrics_(std::move(metrics)), context_(loop, metrics_), server_(context_) {}

std::unique_ptr<WaylandDesktop> WaylandDesktop::open(runtime::MainLoop& loop, const std::string& waylandDisplay,
                                                     const std::optional<std::string>& xDisplay, bool globalKeys,
                                                     std::string& error) {
    std::unique_ptr<WaylandDesktop> desktop(new WaylandDesktop(loop, std::make_shared<ui::render::PangoTextMetrics>()));
    // XTest would reach only X clients (Xwayland), not the compositor's own:
    // it serves only where the compositor has no virtual keyboard (KDE's
    // KWin, GNOME's mutter).
    std::string why;
    desktop->keyboard_ = WaylandVirtualKeyboard::open(waylandDisplay, why);
    if (!desktop->keyboard_) {
        std::string xWhy = "DISPLAY is not set";
        if (xDisplay) {
            desktop->xKeyboard_ = linuxos::X11Keyboard::open(loop, *xDisplay, xWhy);
        }
        if (!desktop->xKeyboard_) {
            error = "QUENBRY_PLATFORM=linux on Wayland needs the compositor's virtual keyboard (" + why +
                    ") or its X display (Xwayland: " + xWhy + ")";
            return nullptr;
        }
        std::fprintf(stderr,
                     "[Keyboard] %s: keys go through the X display %s and reach only its (Xwayland) windows; push-to-talk "
                     "and hotkeys are seen only while one of them has the focus\n",
                     why.c_str(), xDisplay->c_str());
    } else if (globalKeys) {
        desktop->globalKeys_ = openGlobalKeys(loop, *desktop->keyboard_); // logs when there are none
    }
    // X clients without focus see no clipboard on wlroots compositors; mutter
    // shares it with them, so Xwayland's clipboard stands in where the
    // compositor has no data control.
    desktop->clipboard_ = WlrDataControlClipboard::open(waylandDisplay, why);
    if (!desktop->clipboard_ && xDisplay) {
        std::string xWhy;
        desktop->xClipboard_ = linuxos::X11Clipboard::open(*xDisplay, xWhy);
        if (desktop->xClipboard_) {
            std::fprintf(stderr, "[Clipboard] %s: using the clipboard of the X display %s\n", why.c_str(), xDisplay->c_str());
        } else {
            why += "; " + xWhy;
        }
    }
    if (!desktop->clipboard_ && !desktop->xClipboard_) {
        std::fprintf(stderr, "[Clipboard] no clipboard: %s\n", why.c_str());
    }
    // sway's tree knows the windows of applications off the accessibility
    // bus (terminals, most Xwayland clients). sway gives its clients
    // SWAYSOCK with WAYLAND_DISPLAY: a program sent to another compositor
    // does not use it.
    const char* sway = std::getenv("SWAYSOCK");
    const char* ownDisplay = std::getenv("WAYLAND_DISPLAY");
    if (sway != nullptr && *sway != '\0' && ownDisplay != nullptr && waylandDisplay == ownDisplay) {
        std::string swayWhy;
        desktop->swayWorkspace_ = SwayWorkspace::open(loop, sway, swayWhy);
        if (desktop->swayWorkspace_) {
            desktop->layeredWorkspace_ = std::make_unique<common::LayeredWorkspace>(*desktop->swayWorkspace_, desktop->workspace_);
        } else {
            std::fprintf(stderr, "[Workspace] sway's window tree cannot be read (%s): only applications on the accessibility bus are seen\n",
                         swayWhy.c_str());
        }
    }
    // Layer-shell where the compositor has it, else an X11 window on
    // Xwayland; without either the windows exist but are not shown, and the
    // presenter's choice says why in the log.
    desktop->presenter_ = openWidgetPresenter(desktop->server_, desktop->metrics_, waylandDisplay, xDisplay.value_or(""));
    return desktop;
}

void WaylandDesktop::fill(Platform& platform) {
    platform.keyboard = keyboard_ ? static_cast<Keyboard*>(keyboard_.get()) : xKeyboard_.get();
    platform.workspace = workspace();
    platform.pasteboard = clipboard_ ? static_cast<Pasteboard*>(clipboard_.get()) : xClipboard_.get();
    if (platform.accessibility == nullptr) {
        platform.accessibility = &noAccessibility_;
    }
    platform.windowServer = &server_;
}

Workspace* WaylandDesktop::workspace() {
    return layeredWorkspace_ ? static_cast<Workspace*>(layeredWorkspace_.get()) : &workspace_;
}

void WaylandDesktop::finishPosting() {
    if (keyboard_) {
        keyboard_->sync();
    } else {
        linuxos::X11Desktop::finishPosting(loop_, *xKeyboard_);
    }
}

void WaylandDesktop::serveClipboardWhileOwned() {
    if (clipboard_) {
        clipboard_->serveWhileOwned();
    }
}

} // namespace quenbry::platform::wayland
