#pragma once

#include "quenbry/platform/Platform.h"
#include "quenbry/platform/common/UnavailableAccessibility.h"
#include "quenbry/platform/linux/X11Clipboard.h"
#include "quenbry/platform/linux/X11Keyboard.h"
#include "quenbry/platform/linux/X11Presenter.h"
#include "quenbry/platform/linux/X11Workspace.h"
#include "quenbry/ui/Context.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// The real desktop of an X display as PlatformHost hands it out: keyboard,
// workspace, clipboard, and a window server whose windows the X11 presenter shows
// (text measured with Pango, as it is drawn).
class X11Desktop {
public:
    // Null (with `error`) when the display cannot be opened or lacks what a
    // backend needs.
    static std::unique_ptr<X11Desktop> open(runtime::MainLoop& loop, const std::string& displayName, std::string& error);

    // Fills the desktop members of `platform` (accessibility only when no
    // backend gave it one: then an unavailable one).
    void fill(Platform& platform);
    // Runs the main loop until every key posted so far has gone out (the
    // keyboard posts from the loop), bounded; for a program about to exit.
    void finishPosting();
    // The same for any X keyboard posting from `loop`.
    static void finishPosting(runtime::MainLoop& loop, X11Keyboard& keyboard);
    // Hands what this process holds on the clipboard to whoever keeps it
    // after the process (X11Clipboard::keepAfterExit); from any thread.
    void keepClipboardAfterExit();
    Workspace* workspace() const { return workspace_.get(); }

private:
    X11Desktop(runtime::MainLoop& loop, std::shared_ptr<const ui::FontMetrics> metrics);

    runtime::MainLoop& loop_;
    common::UnavailableAccessibility noAccessibility_;
    std::unique_ptr<X11Keyboard> keyboard_;
    std::unique_ptr<X11Workspace> workspace_;
    std::unique_ptr<X11Clipboard> clipboard_;
    std::shared_ptr<const ui::FontMetrics> metrics_;
    ui::Context context_;
    ui::WindowServer server_;
    std::unique_ptr<X11Presenter> presenter_; // last: stops showing the server's windows first
};

} // namespace quenbry::platform::linuxos
