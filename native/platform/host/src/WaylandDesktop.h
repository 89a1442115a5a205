#pragma once

#include "quenbry/platform/Platform.h"
#include "quenbry/platform/common/LayeredWorkspace.h"
#include "quenbry/platform/common/UnavailableAccessibility.h"
#include "quenbry/platform/linux/AtspiWorkspace.h"
#include "quenbry/platform/linux/X11Clipboard.h"
#include "quenbry/platform/linux/X11Keyboard.h"
#include "quenbry/platform/wayland/GlobalKeys.h"
#include "quenbry/platform/wayland/SwayWorkspace.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"
#include "quenbry/ui/Context.h"
#include "quenbry/ui/Presenter.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>
#include <optional>
#include <string>

namespace quenbry::platform::wayland {

// The real desktop of a Wayland compositor as PlatformHost hands it out: the
// compositor's virtual keyboard, its data-control selection as the clipboard
// (none when it has no data control), the applications as the
// accessibility bus sees them (it sees native Wayland and Xwayland windows
// alike; X11 would see only Xwayland's) and, on sway, as its window tree
// sees them (every window, terminals off the bus too), and a window server (text measured
// with Pango, as it is drawn) whose windows a presenter shows: layer-shell
// surfaces where the compositor offers them, else X11 windows on the X
// display beside the compositor (Xwayland); with neither the windows exist
// but are not shown, and the log says why.
class WaylandDesktop {
public:
    // Where the compositor offers no virtual keyboard or no data control
    // (KWin, mutter), the keyboard and the clipboard of its X display
    // (Xwayland) stand in, and a line says what that costs. Null (with
    // `error`) when the compositor cannot be reached or neither keyboard can
    // be had. `xDisplay`: the compositor's X display (DISPLAY), if any. `globalKeys`: the keyboard's monitors see keys pressed anywhere
    // (sway's key bindings or the GlobalShortcuts portal).
    static std::unique_ptr<WaylandDesktop> open(runtime::MainLoop& loop, const std::string& waylandDisplay,
                                                const std::optional<std::string>& xDisplay, bool globalKeys,
                                                std::string& error);

    // Fills the desktop members of `platform` (accessibility only when no
    // backend gave it one: then an unavailable one).
    void fill(Platform& platform);
    // Waits (bounded) until the compositor has handled every key posted so
    // far (the virtual keyboard posts synchronously; XTest from the loop).
    void finishPosting();
    Workspace* workspace();
    // Serves this process's items while they are the selection (they leave
    // with the process).
    void serveClipboardWhileOwned();

private:
    WaylandDesktop(runtime::MainLoop& loop, std::shared_ptr<const ui::FontMetrics> metrics);

    runtime::MainLoop& loop_;
    common::UnavailableAccessibility noAccessibility_;
    std::unique_ptr<WaylandVirtualKeyboard> keyboard_;
    std::unique_ptr<GlobalKeys> globalKeys_; // reports to keyboard_
    std::unique_ptr<linuxos::X11Keyboard> xKeyboard_; // without keyboard_
    std::unique_ptr<WlrDataControlClipboard> clipboard_;
    std::unique_ptr<linuxos::X11Clipboard> xClipboard_; // without clipboard_
    linuxos::AtspiWorkspace workspace_;
    std::unique_ptr<SwayWorkspace> swayWorkspace_;           // on sway
    std::unique_ptr<common::LayeredWorkspace> layeredWorkspace_; // sway's tree, then the bus
    std::shared_ptr<const ui::FontMetrics> metrics_;
    ui::Context context_;
    ui::WindowServer server_;
    std::unique_ptr<ui::Presenter> presenter_; // last: stops showing the server's windows first
};

} // namespace quenbry::platform::wayland
