#pragma once

#include "quenbry/ui/Presenter.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>
#include <string>

namespace quenbry::platform::wayland {

// The presenter that shows the widget's windows on this desktop, never one
// that takes keyboard focus:
// - on Wayland (`waylandDisplay`, or $WAYLAND_DISPLAY when empty), layer
//   surfaces where the compositor offers layer-shell (sway, KWin);
// - otherwise (GNOME's mutter has no layer-shell, or no Wayland at all),
//   override-redirect X11 windows on `x11Display` (or $DISPLAY when empty),
//   which on a Wayland desktop is Xwayland. A plain xdg-toplevel would take
//   focus from the user's field, so it is never used.
// Null when neither works, after the log line "[Widget] the widget cannot
// be shown: ..." with each reason; a fallback to X11 is logged too.
std::unique_ptr<ui::Presenter> openWidgetPresenter(ui::WindowServer& server, std::shared_ptr<const ui::FontMetrics> metrics,
                                                   const std::string& waylandDisplay = {}, const std::string& x11Display = {});

} // namespace quenbry::platform::wayland
