/*
 * Opens the pieces of a real X11 desktop on one display (keyboard, workspace, presenter,
 * clipboard) and hands them to a Platform. The first three are required and are opened in a chain.
 * The clipboard is optional. finishPosting drives the main loop until the keyboard's queued keys
 * have gone out.
 */
#include "X11Desktop.h"

#include "quenbry/ui/render/Renderer.h"

#include <chrono>
#include <cstdio>

namespace quenbry::platform::linuxos {

X11Desktop::X11Desktop(runtime::MainLoop& loop, std::shared_ptr<const ui::FontMetrics> metrics)
    : loop_(loop), metrics_(std::move(metrics)), context_(loop, metrics_), server_(context_) {}

std::unique_ptr<X11Desktop> X11Desktop::open(runtime::MainLoop& loop, const std::string& displayName, std::string& error) {
    std::unique_ptr<X11Desktop> desktop(new X11Desktop(loop, std::make_shared<ui::render::PangoTextMetrics>()));
    // Each open is tried only if the one before it succeeded, so `error` holds the first failure's
    // message, and any failure returns null.
    desktop->keyboard_ = X11Keyboard::open(loop, displayName, error);
    if (desktop->keyboard_) {
        desktop->workspace_ = X11Workspace::open(loop, displayName, error);
    }
    if (desktop->workspace_) {
        desktop->presenter_ = X11Presenter::open(desktop->server_, desktop->metrics_, displayName.c_str(), error);
    }
    if (!desktop->presenter_) {
        return nullptr;
    }
    // Without the clipboard the engine still types and inserts; it only
    // cannot paste.
    std::string why;
    desktop->clipboard_ = X11Clipboard::open(displayName, why);
    // A missing clipboard only gets a log line; the desktop still opens.
    if (!desktop->clipboard_) {
        std::fprintf(stderr, "[Clipboard] no clipboard: %s\n", why.c_str());
    }
    return desktop;
}

void X11Desktop::fill(Platform& platform) {
    platform.keyboard = keyboard_.get();
    platform.workspace = workspace_.get();
    platform.pasteboard = clipboard_.get();
    if (platform.accessibility == nullptr) {
        platform.accessibility = &noAccessibility_;
    }
    platform.windowServer = &server_;
}

void X11Desktop::finishPosting() { finishPosting(loop_, *keyboard_); }

void X11Desktop::finishPosting(runtime::MainLoop& loop, X11Keyboard& keyboard) {
    bool posted = false;
    keyboard.whenPosted([&posted] { posted = true; });
    // Waits in 10 ms slices, running whatever the loop has posted, until the keyboard reports its
    // keys posted or 10 seconds pass.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!posted && std::chrono::steady_clock::now() < limit) {
        loop.waitForPosted(runtime::Seconds(0.01));
        loop.runUntilIdle();
    }
}

void X11Desktop::keepClipboardAfterExit() {
    // Does nothing when no clipboard could be opened.
    if (clipboard_) {
        clipboard_->keepAfterExit();
    }
}

} // namespace quenbry::platform::linuxos
