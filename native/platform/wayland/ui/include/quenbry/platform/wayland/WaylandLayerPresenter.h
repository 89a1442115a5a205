#pragma once

#include "quenbry/ui/Presenter.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/WindowServer.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quenbry::platform::wayland {

// Shows the window server's visible windows on a Wayland compositor with the
// layer-shell protocol (wlroots compositors such as sway, KDE's KWin): each
// window is a layer surface on the overlay layer, anchored to the top-left
// corner of the first output with margins placing it, which never takes
// keyboard focus (keyboard interactivity none) and ignores other surfaces'
// exclusive zones; windows that ignore mouse events get an empty input
// region, so clicks reach whatever lies below. Frames are drawn by the
// toolkit's renderer into shared-memory buffers. The output becomes the
// server's screen, and pointer presses, releases, motion and wheel turns over
// the surfaces come back as mouse events through WindowServer::postEvent.
// How layer surfaces of one layer stack is the compositor's choice (sway
// keeps the one made first on top): new surfaces are made front to back, but
// a window brought to the front later does not rise above the others.
//
// Drawing follows the model as ui::FramePacer paces it.
class WaylandLayerPresenter final : public ui::Presenter {
public:
    // Null (with `error`) when the compositor cannot be reached or lacks
    // layer-shell, shared memory or an output. Nothing is shown before the
    // check, so a compositor without layer-shell (GNOME's mutter) costs only
    // the connection. `displayName` empty means $WAYLAND_DISPLAY.
    static std::unique_ptr<WaylandLayerPresenter> open(ui::WindowServer& server, std::shared_ptr<const ui::FontMetrics> metrics,
                                                       const std::string& displayName, std::string& error);
    ~WaylandLayerPresenter() override;
    WaylandLayerPresenter(const WaylandLayerPresenter&) = delete;
    WaylandLayerPresenter& operator=(const WaylandLayerPresenter&) = delete;

    // Brings the layer surfaces in line with the model and draws them now.
    void present() override;
    // Reads and handles the compositor's pending events (the presenter's own
    // reader posts this to the main loop when the connection has input).
    void processEvents();
    // Frames drawn so far (one per present() that drew a surface).
    std::uint64_t framesDrawn() const override;
    const char* kind() const override { return "layer-shell"; }
    // Whether `window`'s surface has been drawn and committed to show.
    bool surfaceShown(const ui::Window& window) const;
    // Waits (bounded) until the compositor has handled every request so far.
    bool sync();

private:
    struct State;
    explicit WaylandLayerPresenter(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace quenbry::platform::wayland
