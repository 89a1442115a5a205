#pragma once

#include "Shared/Geometry.h"

#include "quenbry/ui/Window.h"
#include "quenbry/ui/WindowServer.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenbry::widget {

// Every floating window of the widget program: a panel that never activates
// the program, never becomes main, becomes key only when it allows it (the
// paste dialog's field), may sit partly off-screen, joins every desktop
// space, stays when the program deactivates, and is drawn on a clear
// background. Optionally hidden from screen capture and sharing.
struct NonActivatingPanel {
    using Getenv = std::function<std::optional<std::string>(const std::string&)>;

    struct Options {
        std::string name;
        int level = ui::level::kStatus;
        bool allowKeyStatus = false;
        bool acceptsMouseMovedEvents = false;
        bool ignoresMouseEvents = false;
        bool hideFromScreenSharing = false;
    };

    // Joins all spaces (1) and is auxiliary in full-screen spaces (256).
    static constexpr std::uint32_t kCollectionBehavior = 257;

    // "WIDGET_HIDE_FROM_SCREEN_SHARING", trimmed and lower-cased, is "true" or "1".
    static bool hidesFromScreenSharing(const Getenv& getenv);

    static std::shared_ptr<ui::Window> make(ui::WindowServer& server, const Rect& frame, const Options& options);
};

// The soft two-part shadow under a pill-shaped window, drawn by a companion
// window 28 points larger on every side, ordered below it and moving with it.
class WidgetDropShadowPanel {
public:
    static constexpr double kOutset = 28;

    WidgetDropShadowPanel(const std::shared_ptr<ui::Window>& host, bool hideFromScreenSharing);
    ~WidgetDropShadowPanel();
    WidgetDropShadowPanel(const WidgetDropShadowPanel&) = delete;
    WidgetDropShadowPanel& operator=(const WidgetDropShadowPanel&) = delete;

    // The shape in the host's window coordinates and its radius; none uses
    // the whole host frame with half its smaller side as radius.
    std::function<std::optional<std::pair<Rect, double>>()> shapeSource;

    void sync();
    // Hidden while the widget is clipped to a strip at a shared edge.
    void setClipped(bool clipped);

    ui::Window& panel() const { return *panel_; }
    ui::Layer& keyCaster() const { return *keyCaster_; }
    ui::Layer& ambientCaster() const { return *ambientCaster_; }

private:
    std::shared_ptr<ui::Window> panel_;
    std::shared_ptr<ui::Layer> ambientCaster_;
    std::shared_ptr<ui::Layer> keyCaster_;
    std::weak_ptr<ui::Window> host_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quenbry::widget
