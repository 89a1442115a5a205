/*
 * Builds the widget's floating panels and the shadow window that trails a host panel. `make` turns
 * Options into a window style plus per-window settings, and `hidesFromScreenSharing` reads an
 * environment switch that callers can feed into Options. WidgetDropShadowPanel makes its own panel
 * 28 points larger on each side and attaches it below the host. It wraps the host's onMoved and
 * onResized handlers so that `sync` runs after any earlier handler. `sync` recomputes the panel
 * frame and the two shadow-casting layers from the host frame or from `shapeSource`, and the
 * `alive_` token turns the wrapped handlers off once the shadow object is destroyed.
 */
#include "Panel/NonActivatingPanel.h"

#include "Shared/TextUtil.h"

#include "quenbry/ui/Path.h"

#include <algorithm>

namespace quenbry::widget {

// A null getenv or an unset variable both mean not hidden. Only "true" or "1" count after trimming
// and ASCII lower-casing, so " TRUE " turns it on but "yes" does not.
bool NonActivatingPanel::hidesFromScreenSharing(const Getenv& getenv) {
    if (!getenv) {
        return false;
    }
    const auto value = getenv("WIDGET_HIDE_FROM_SCREEN_SHARING");
    if (!value) {
        return false;
    }
    const std::string v = toLowerAscii(trimWhitespace(*value));
    return v == "true" || v == "1";
}

std::shared_ptr<ui::Window> NonActivatingPanel::make(ui::WindowServer& server, const Rect& frame, const Options& options) {
    ui::WindowStyle style;
    style.nonactivating = true;
    style.canBecomeKey = options.allowKeyStatus;
    style.becomesKeyOnlyIfNeeded = true;
    style.hasShadow = false;
    style.opaque = false;
    style.backgroundColor = ui::Color::clear();
    auto window = ui::Window::make(server, frame, style);
    window->setName(options.name);
    window->setLevel(options.level);
    window->setCollectionBehavior(kCollectionBehavior);
    window->setHidesOnDeactivate(false);
    window->setMovableByWindowBackground(false);
    window->setAcceptsMouseMovedEvents(options.acceptsMouseMovedEvents);
    window->setIgnoresMouseEvents(options.ignoresMouseEvents);
    window->setSharingDisabled(options.hideFromScreenSharing);
    return window;
}

WidgetDropShadowPanel::WidgetDropShadowPanel(const std::shared_ptr<ui::Window>& host, bool hideFromScreenSharing)
    : host_(host) {
    NonActivatingPanel::Options options;
    options.name = host->name() + "-shadow";
    options.level = host->level();
    options.ignoresMouseEvents = true;
    options.hideFromScreenSharing = hideFromScreenSharing;
    // A negative inset grows the frame: a 200 by 50 host gives a 256 by 106 shadow panel, leaving
    // 28 points on every side for the blur.
    panel_ = NonActivatingPanel::make(host->server(), host->frame().insetBy(-kOutset, -kOutset), options);
    ui::Context& context = host->context();
    ambientCaster_ = ui::Layer::make(context);
    keyCaster_ = ui::Layer::make(context);
    panel_->contentView()->layer().addSublayer(ambientCaster_);
    panel_->contentView()->layer().addSublayer(keyCaster_);
    host->addChildWindow(panel_, ui::Window::Ordering::below);
    if (host->isVisible()) {
        panel_->orderFront();
    }
    // Follow the host's moves and resizes, keeping whatever else listens.
    std::weak_ptr<bool> alive = alive_;
    // Each wrapper runs the previously installed handler first, then `sync`. The wrappers stay
    // installed on the host after this object dies, so they check the weak copy of `alive_` before
    // calling `sync`.
    auto chain = [this, alive](std::function<void()> previous) {
        return [this, alive, previous] {
            if (previous) {
                previous();
            }
            if (!alive.expired()) {
                sync();
            }
        };
    };
    host->onMoved = chain(host->onMoved);
    host->onResized = chain(host->onResized);
    sync();
}

WidgetDropShadowPanel::~WidgetDropShadowPanel() {
    // Resetting `alive_` first turns the host callbacks into no-ops from here on. The host may
    // already be gone, hence the lock.
    alive_.reset();
    if (auto host = host_.lock()) {
        host->removeChildWindow(panel_);
    }
    panel_->orderOut();
}

void WidgetDropShadowPanel::sync() {
    auto host = host_.lock();
    if (!host) {
        return;
    }
    const Rect hostFrame = host->frame();
    panel_->setFrame(hostFrame.insetBy(-kOutset, -kOutset));
    // The default shape is the whole host in its own coordinates, with half the shorter side as
    // radius: a 200 by 50 host gives radius 25, a full pill.
    Rect shape{0, 0, hostFrame.width(), hostFrame.height()};
    double radius = std::min(shape.width(), shape.height()) / 2;
    // An unset `shapeSource`, or one that returns none, keeps the default shape.
    if (shapeSource) {
        if (auto s = shapeSource()) {
            shape = s->first;
            radius = s->second;
        }
    }
    // Moves the shape into panel coordinates past the 28-point margin. The ambient caster is 4
    // points larger on each side, and its radius grows by 4 so both outlines stay concentric.
    const Rect inPanel = shape.offsetBy(kOutset, kOutset);
    const Rect ambient = inPanel.insetBy(-4, -4);
    host->context().withoutActions([&] {
        keyCaster_->setFrame(inPanel);
        keyCaster_->setShadow(ui::Color::black(), 0.30, {0, -2}, 1.5);
        // Shadow paths are given in each layer's own coordinates, hence the zero origin. The key
        // shadow is tight and darker; the ambient one is lighter, lower and softer.
        keyCaster_->setShadowPath(ui::Path::roundedRect({0, 0, inPanel.width(), inPanel.height()}, radius));
        ambientCaster_->setFrame(ambient);
        ambientCaster_->setShadow(ui::Color::black(), 0.15, {0, -6}, 5);
        ambientCaster_->setShadowPath(ui::Path::roundedRect({0, 0, ambient.width(), ambient.height()}, radius + 4));
    });
}

// Uses alpha rather than ordering the panel out, so it stays attached below the host and keeps
// syncing while invisible.
void WidgetDropShadowPanel::setClipped(bool clipped) { panel_->setAlpha(clipped ? 0 : 1); }

} // namespace quenbry::widget
