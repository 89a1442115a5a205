#pragma once

#include "quenbry/ui/Presenter.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/WindowServer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// Shows the window server's visible windows as X11 windows: override-redirect
// (the window manager leaves them alone), with a 32-bit ARGB visual so their
// transparent parts stay transparent under a compositor, never taking input
// focus; windows that ignore mouse events get an empty input shape, so
// clicks reach whatever lies below. The display's screen becomes the server's screen, and pointer
// presses, releases, motion and wheel turns over those windows come back as
// mouse events through WindowServer::postEvent.
//
// Drawing follows the model as ui::FramePacer paces it.
class X11Presenter final : public ui::Presenter {
public:
    // Null (with `error`) when the display cannot be opened or has no
    // 32-bit visual. `displayName` null means $DISPLAY.
    static std::unique_ptr<X11Presenter> open(ui::WindowServer& server, std::shared_ptr<const ui::FontMetrics> metrics,
                                              const char* displayName, std::string& error);
    ~X11Presenter() override;
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Brings the X windows in line with the model and draws them now.
    void present() override;
    // Reads the display's pending events (the presenter's own reader posts
    // this to the main loop when the connection has input).
    void processEvents();
    // Frames drawn so far (one per present() that had visible windows).
    std::uint64_t framesDrawn() const override;
    const char* kind() const override { return "X11"; }
    // The X11 window showing `window` (0 when it is not shown).
    unsigned long nativeWindow(const ui::Window& window) const;

private:
    struct State;
    explicit X11Presenter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace quenbry::platform::linuxos
