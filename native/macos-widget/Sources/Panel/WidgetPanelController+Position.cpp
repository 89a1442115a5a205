// Positioning, docking, dragging and following the pointer across screens.
#include "Panel/WidgetPanelController.h"
#include "Panel/PendingWork.h"
#include "Panel/WidgetScreenGeometry.h"
#include "Panel/WidgetStyle.h"

#include <cmath>

namespace quenbry::widget {

namespace {

// Fixed widget size, used wherever a full-size box is needed no matter what size the panel frame
// currently has, such as when persisting or re-placing the panel.
const Size kBox{WidgetPanelController::kWidth, WidgetPanelController::kHeight};

} // namespace

// MARK: - Screens

std::optional<ui::Screen> WidgetPanelController::screenWithFrame(const std::optional<Rect>& frame) const {
    // With no stored frame there is no home screen. Otherwise the match needs exact frame equality
    // with a screen in the current list, so any change to that display's geometry makes the home
    // screen unresolvable and callers fall through to their fallbacks.
    if (!frame) {
        return std::nullopt;
    }
    for (const auto& s : server_.screens()) {
        if (s.frame == *frame) {
            return s;
        }
    }
    return std::nullopt;
}

std::optional<ui::Screen> WidgetPanelController::homeScreen() const { return screenWithFrame(homeScreenFrame_); }

std::optional<ui::Screen> WidgetPanelController::homeOrWindowScreen() const {
    // The stored home screen comes first and the window's own screen second, so a panel that has
    // been tucked partly onto a neighbouring display still counts as belonging to its home screen.
    if (auto s = homeScreen()) {
        return s;
    }
    return panel_->screen();
}

// Resolution order is the screen under the point, then the home or window screen, then the main
// screen; only the last step can yield nothing.
std::optional<ui::Screen> WidgetPanelController::screenFor(Point point) const {
    if (auto s = screenForPoint(point, server_.screens())) {
        return s;
    }
    if (auto s = homeOrWindowScreen()) {
        return s;
    }
    return server_.mainScreen();
}

std::optional<ui::Screen> WidgetPanelController::bestScreen(Point origin, Size size) const {
    // Same fallback chain as screenFor, but the first step picks a screen for a whole box rather
    // than for a single point.
    if (auto s = bestScreenForBox(origin, size, server_.screens())) {
        return s;
    }
    if (auto s = homeOrWindowScreen()) {
        return s;
    }
    return server_.mainScreen();
}

Point WidgetPanelController::clampedOrigin(Point origin, Size size, const std::optional<ui::Screen>& screen) const {
    // A caller-supplied screen wins. If no screen is given and none can be found for the box, the
    // origin is returned unclamped.
    auto s = screen ? screen : bestScreenForBox(origin, size, server_.screens());
    if (!s) {
        return origin;
    }
    return clampOriginInto(origin, size, s->visibleFrame);
}

Point WidgetPanelController::anchorFor(const Rect& frame, WidgetPlacement placement) const {
    // The anchor is the top corner on the placement side. For a frame at (100,200) that is 60 wide
    // and 40 tall, right placement gives (160,240) and left placement gives (100,240).
    return {placement == WidgetPlacement::right ? frame.maxX() : frame.minX(), frame.maxY()};
}

Point WidgetPanelController::originForAnchor(Point anchor, WidgetPlacement placement) const {
    // This is the inverse of anchorFor, but only for a panel of exactly kWidth by kHeight; a frame
    // of another size will not round-trip.
    return {placement == WidgetPlacement::right ? anchor.x - kWidth : anchor.x, anchor.y - kHeight};
}

// MARK: - Docking

std::optional<Point> WidgetPanelController::dockedEdgeOrigin(Size size, double preferredY) const {
    // The screen is resolved as home or window screen, then the best screen for the current frame,
    // then the main screen. There is no result only when all three fail.
    auto screen = homeOrWindowScreen();
    if (!screen) {
        screen = bestScreenForBox(panel_->frame().origin, panel_->frame().size, server_.screens());
    }
    if (!screen) {
        screen = server_.mainScreen();
    }
    if (!screen) {
        return std::nullopt;
    }
    const Rect v = screen->visibleFrame;
    // x sits flush against the placement edge of the visible frame.
    const double x = placement_ == WidgetPlacement::right ? v.maxX() - size.width : v.minX();
    // y is kept inside the visible frame. With minY 25, maxY 900, height 100 and preferredY 850,
    // the result is min(max(850,25),800) = 800. If the screen is shorter than the box, the min
    // wins and y drops below minY.
    const double y = std::min(std::max(preferredY, v.minY()), v.maxY() - size.height);
    return Point{x, y};
}

bool WidgetPanelController::isEdgeShared() const {
    const Rect frame = panel_->frame();
    auto docked = dockedEdgeOrigin(frame.size, frame.minY());
    if (!docked) {
        return false;
    }
    // The shift pushes the docked box past its edge so that only kPeekStrip stays on this screen.
    // With a width of 200 and a strip of 8, a right-placed panel moves 192 to the right and a
    // left-placed one 192 to the left.
    const double shift = placement_ == WidgetPlacement::right ? frame.width() - kPeekStrip : -(frame.width() - kPeekStrip);
    const Rect tucked{{docked->x + shift, docked->y}, frame.size};
    auto home = homeOrWindowScreen();
    // The edge counts as shared when the tucked box would overlap any display other than home,
    // meaning another screen adjoins that edge and the tucked window would appear on it.
    for (const auto& s : server_.screens()) {
        if (home && s.frame == home->frame) {
            continue;
        }
        if (s.frame.intersects(tucked)) {
            return true;
        }
    }
    return false;
}

std::optional<Point> WidgetPanelController::tuckedOrigin() const {
    const Rect frame = panel_->frame();
    auto docked = dockedEdgeOrigin(frame.size, frame.minY());
    // On a shared edge the window itself stays docked and the tuck is done by setEdgePeekClip
    // shifting the content instead. A missing docked origin is passed through as nullopt.
    if (!docked || isEdgeShared()) {
        return docked;
    }
    const double shift = placement_ == WidgetPlacement::right ? frame.width() - kPeekStrip : -(frame.width() - kPeekStrip);
    return Point{docked->x + shift, docked->y};
}

void WidgetPanelController::updatePreferredShellAnchorFromCurrentFrame() {
    const Rect frame = panel_->frame();
    // In edge peek the anchor comes from the docked position rather than the live frame, so a
    // tucked or half-animated frame does not drag the anchor past the screen edge.
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        if (auto docked = dockedEdgeOrigin(frame.size, frame.minY())) {
            preferredShellAnchor_ = {placement_ == WidgetPlacement::right ? docked->x + frame.width() : docked->x,
                                     docked->y + frame.height()};
            return;
        }
    }
    preferredShellAnchor_ = anchorFor(frame, placement_);
}

std::optional<Point> WidgetPanelController::resolvedLockedOrigin(Size size) const {
    // A locked anchor exists only while one has been set by dragging or a placement change and has
    // not yet been cleared by a non-recording transition. Its own recorded placement takes
    // precedence over the current one.
    if (!lockedReviewAnchor_) {
        return std::nullopt;
    }
    const WidgetPlacement p = lockedReviewAnchorPlacement_.value_or(placement_);
    const Point origin{p == WidgetPlacement::right ? lockedReviewAnchor_->x - size.width : lockedReviewAnchor_->x,
                       lockedReviewAnchor_->y - size.height};
    // The home or window screen is preferred, so the locked origin is clamped to the display the
    // widget belongs to, and only otherwise to wherever the box falls.
    auto screen = homeOrWindowScreen();
    if (!screen) {
        screen = bestScreenForBox(origin, size, server_.screens());
    }
    return clampedOrigin(origin, size, screen);
}

void WidgetPanelController::ensurePanelIsFullyVisibleOnScreen() {
    auto screen = homeOrWindowScreen();
    if (!screen) {
        screen = server_.mainScreen();
    }
    if (!screen) {
        return;
    }
    const Rect frame = panel_->frame();
    const Point clamped = clampOriginInto(frame.origin, frame.size, screen->visibleFrame);
    // The half-point tolerance keeps float rounding from causing needless moves. Only a real move
    // refreshes the anchor and the toast position.
    if (std::fabs(clamped.x - frame.minX()) > 0.5 || std::fabs(clamped.y - frame.minY()) > 0.5) {
        panel_->setFrameOrigin(clamped);
        updatePreferredShellAnchorFromCurrentFrame();
        placeToast();
    }
}

void WidgetPanelController::alignPanelToDockedEdge() {
    const Rect frame = panel_->frame();
    auto docked = dockedEdgeOrigin(frame.size, frame.minY());
    if (!docked) {
        return;
    }
    // The frame is moved only when it is off by more than half a point, but the anchor and toast
    // are refreshed unconditionally.
    if (std::fabs(docked->x - frame.minX()) > 0.5 || std::fabs(docked->y - frame.minY()) > 0.5) {
        panel_->setFrameOrigin(*docked);
    }
    preferredShellAnchor_ = {placement_ == WidgetPlacement::right ? docked->x + frame.width() : docked->x,
                             docked->y + frame.height()};
    placeToast();
}

// MARK: - Positioning and persistence

void WidgetPanelController::positionOnScreen() {
    // Screen resolution for a saved position tries the stored display id first, then the screen
    // under the saved origin, then the main screen; without a saved position it goes straight to
    // the main screen.
    const auto stored = positionStore_.load();
    const auto& screens = server_.screens();
    std::optional<ui::Screen> screen;
    if (stored) {
        const Point origin{stored->originX, stored->originY};
        // This only logs; matching by display id below can still find the saved screen.
        if (!screenContaining(origin, screens)) {
            logLine("saved widget screen unavailable, falling back to current display");
        }
        for (const auto& s : screens) {
            if (s.displayId && static_cast<std::int64_t>(*s.displayId) == stored->screenID) {
                screen = s;
                break;
            }
        }
        if (!screen) {
            screen = screenForPoint(origin, screens);
        }
        if (!screen) {
            screen = server_.mainScreen();
        }
    } else {
        screen = server_.mainScreen();
    }
    if (!screen) {
        logLine("failed to resolve a screen for widget positioning");
        return;
    }
    homeScreenFrame_ = screen->frame;
    const Rect v = screen->visibleFrame;
    const Size size = panel_->frame().size;
    double x = stored ? stored->originX : (placement_ == WidgetPlacement::right ? v.maxX() - size.width : v.minX());
    // x is clamped as a left edge into [minX, maxX - kWidth] and then, for right placement, turned
    // into the right-edge anchor. With a visible frame from 0 to 1440 and no saved position, x
    // becomes 1440 - kWidth, then 1440.
    x = std::min(std::max(x, v.minX()), v.maxX() - kWidth);
    if (placement_ == WidgetPlacement::right) {
        x += kWidth;
    }
    double y = stored ? stored->originY : v.midY() - size.height / 2;
    // y is clamped as a bottom edge and then raised by kHeight so that it becomes the top-edge
    // anchor; without a saved position the panel starts vertically centred.
    y = std::min(std::max(y, v.minY()), v.maxY() - kHeight) + kHeight;
    preferredShellAnchor_ = {x, y};
    const Point origin{placement_ == WidgetPlacement::right ? x - size.width : x, y - size.height};
    panel_->setFrameOrigin(clampOriginInto(origin, size, v));
    // Saving straight away writes the clamped result back, so an out-of-range saved position is
    // corrected in the store.
    persistPanelPosition();
}

void WidgetPanelController::persistPanelPosition() {
    // The saved origin is derived from the anchor, not from the live frame, so a tucked or
    // mid-animation position is never written out.
    const Point origin = originForAnchor(preferredShellAnchor_, placement_);
    auto screen = homeOrWindowScreen();
    if (!screen) {
        screen = bestScreenForBox(origin, kBox, server_.screens());
    }
    if (!screen) {
        logLine("failed to resolve a screen while persisting widget position");
        return;
    }
    positionStore_.save(origin, *screen);
}

void WidgetPanelController::applyPlacement(WidgetPlacement placement) {
    placement_ = placement;
    idleView_->setPlacement(placement);
    recordingView_->placement = placement;
    shellView_->placement = placement;
    // Outside edge peek the anchor is rebuilt from the current frame for the new placement, which
    // leaves a full-size panel where it is. In edge peek the existing anchor is kept, so callers
    // must set it before calling, as handlePotentialDragEnd does.
    if (widgetVisibilityMode_ != WidgetVisibilityMode::edgePeek) {
        preferredShellAnchor_ = anchorFor(panel_->frame(), placement);
    }
    Point target = originForAnchor(preferredShellAnchor_, placement);
    // Clamping happens only while idle; in other phases the target is used as computed.
    if (currentPhase_ == BridgePhase::idle) {
        target = clampedOrigin(target, kBox, homeOrWindowScreen());
    }
    setPanelSize();
    panel_->setFrame({target, kBox});
    updatePreferredShellAnchorFromCurrentFrame();
    placeToast();
    // The locked anchor is re-expressed for the new placement, using the frame clamped to the home
    // screen so the lock cannot point off-screen.
    if (lockedReviewAnchor_) {
        const Rect frame{clampedOrigin(panel_->frame().origin, kBox, homeOrWindowScreen()), kBox};
        lockedReviewAnchor_ = anchorFor(frame, placement);
        lockedReviewAnchorPlacement_ = placement;
    }
}

// MARK: - Dragging

void WidgetPanelController::beginDragging(Point pointer) {
    isDraggingWidget_ = true;
    dragStartMouseLocation_ = pointer;
    dragStartPanelOrigin_ = panel_->frame().origin;
    // In edge peek the drop overlay starts on the screen under the pointer, or on the home or
    // window screen if no screen contains it, with the current side as the target.
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        dragTargetPlacement_ = placement_;
        auto screen = screenContaining(pointer, server_.screens());
        edgeDropOverlay_.show(screen ? screen : homeOrWindowScreen(), placement_, panel_->level());
    }
}

void WidgetPanelController::continueDragging(Point pointer) {
    // Bit 0 is the left mouse button. If it has been released without a mouse-up reaching either
    // monitor, the drag is ended here.
    if ((server_.pressedMouseButtons() & 1U) == 0) {
        handlePotentialDragEnd();
        return;
    }
    hideIdleTooltip(false);
    if (currentToastMessage_) {
        // The toast hides at once while the widget moves.
    }
    isToastChromeActive_ = false;
    // The new origin is the start origin plus the pointer delta. With the panel starting at
    // (100,100), the pointer starting at (150,120) and the pointer now at (170,100), the origin
    // becomes (120,80).
    Point origin{dragStartPanelOrigin_.x + (pointer.x - dragStartMouseLocation_.x),
                 dragStartPanelOrigin_.y + (pointer.y - dragStartMouseLocation_.y)};
    auto screen = screenFor(pointer);
    if (screen) {
        // The home screen follows the pointer during a drag, so later clamping and docking use the
        // display that was dropped on.
        homeScreenFrame_ = screen->frame;
    }
    origin = clampedOrigin(origin, panel_->frame().size, screen);
    panel_->setFrameOrigin(origin);
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        const double widgetCentre = panel_->frame().midX();
        // The target side is whichever half of the screen the widget's centre is in; with no
        // screen it defaults to right.
        const WidgetPlacement target =
            screen && screen->visibleFrame.midX() > widgetCentre ? WidgetPlacement::left : WidgetPlacement::right;
        dragTargetPlacement_ = target;
        edgeDropOverlay_.show(screen, target, panel_->level());
        // Edge-peek drags persist and update anchors only at drag end. Other modes lock and save
        // the position on every move.
        return;
    }
    lockedReviewAnchor_ = anchorFor(panel_->frame(), placement_);
    lockedReviewAnchorPlacement_ = placement_;
    preferredShellAnchor_ = anchorFor(panel_->frame(), placement_);
    persistPanelPosition();
}

void WidgetPanelController::handlePotentialDragEnd() {
    // Mouse-up reaches this from the local monitor, the global monitor and the view, and this
    // guard makes every call after the first a no-op.
    if (!isDraggingWidget_) {
        return;
    }
    isDraggingWidget_ = false;
    edgeDropOverlay_.hide();
    if (widgetVisibilityMode_ != WidgetVisibilityMode::edgePeek) {
        return;
    }
    if (dragTargetPlacement_ && *dragTargetPlacement_ != placement_) {
        const WidgetPlacement target = *dragTargetPlacement_;
        // The anchor is computed for the target side before applyPlacement, because in edge peek
        // applyPlacement keeps the existing anchor.
        preferredShellAnchor_ = anchorFor(panel_->frame(), target);
        applyPlacement(target);
        send("widget-bridge:placement-changed", Payload{{"placement", AnyCodableValue(std::string(rawValue(target)))}});
    }
    dragTargetPlacement_.reset();
    const Rect frame = panel_->frame();
    // The dropped panel snaps to the docked edge, and the locked anchor uses the docked frame
    // clamped to the home screen.
    if (auto docked = dockedEdgeOrigin(frame.size, frame.minY())) {
        panel_->setFrameOrigin(*docked);
        const Rect dockedFrame{clampedOrigin(*docked, frame.size, homeOrWindowScreen()), frame.size};
        lockedReviewAnchor_ = anchorFor(dockedFrame, placement_);
        lockedReviewAnchorPlacement_ = placement_;
        preferredShellAnchor_ = anchorFor(Rect{*docked, frame.size}, placement_);
    }
    persistPanelPosition();
    // Clearing the reveal before the visibility policy runs lets the policy tuck the panel again
    // after the drop.
    isEdgePeekRevealed_ = false;
    idleView_->resetHoverStateForDragEnd();
    applyVisibilityPolicy(currentPhase_);
}

// MARK: - Following the pointer to another display

void WidgetPanelController::cancelPendingScreenFollow() {
    // Both fields are cleared together, so a pending frame never outlives its work item.
    cancel(screenFollowWorkItem_);
    pendingFollowScreenFrame_.reset();
}

void WidgetPanelController::followMouseAcrossScreensIfNeeded() {
    // Following happens only when the widget is idle both logically and on screen, and while it is
    // not being dragged, not mid-transition and not revealed.
    if (currentPhase_ != BridgePhase::idle || renderedPhase_ != BridgePhase::idle || isDraggingWidget_ ||
        isPhaseTransitioning_ || isEdgePeekRevealed_) {
        cancelPendingScreenFollow();
        return;
    }
    // With a toast up, or in a mode other than alwaysVisible or edgePeek, any pending follow is
    // dropped.
    if (isToastShowing() || !(widgetVisibilityMode_ == WidgetVisibilityMode::alwaysVisible ||
                              widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek)) {
        cancelPendingScreenFollow();
        return;
    }
    const Point pointer = server_.mouseLocation();
    auto target = screenContaining(pointer, server_.screens());
    // A pointer that is on no screen leaves any pending follow untouched.
    if (!target) {
        return;
    }
    auto home = homeOrWindowScreen();
    if (!home) {
        home = bestScreenForBox(panel_->frame().origin, panel_->frame().size, server_.screens());
    }
    if (home && home->frame == target->frame) {
        cancelPendingScreenFollow();
        return;
    }
    // If a follow to the same screen is already pending, the timer is not restarted, so the 0.35 s
    // delay counts from the moment the pointer first entered that screen.
    if (screenFollowWorkItem_ && pendingFollowScreenFrame_ == target->frame) {
        return;
    }
    cancelPendingScreenFollow();
    pendingFollowScreenFrame_ = target->frame;
    const Rect targetFrame = target->frame;
    screenFollowWorkItem_ = context_.loop().after(runtime::Seconds(0.35), guarded([this, targetFrame] {
        screenFollowWorkItem_.reset();
        pendingFollowScreenFrame_.reset();
        // State and pointer are checked again after the delay; the move happens only if the
        // pointer is still on the target screen and the widget is not already there.
        if (currentPhase_ != BridgePhase::idle || isEdgePeekRevealed_ || isDraggingWidget_) {
            return;
        }
        auto now = screenContaining(server_.mouseLocation(), server_.screens());
        auto current = homeOrWindowScreen();
        if (now && now->frame == targetFrame && !(current && current->frame == targetFrame)) {
            rehomeIdleWidget(*now);
        }
    }));
}

void WidgetPanelController::rehomeIdleWidget(const ui::Screen& screen) {
    auto old = homeOrWindowScreen();
    const Rect oldVisible = old ? old->visibleFrame : screen.visibleFrame;
    const Rect frame = panel_->frame();
    // The vertical position is kept relative to the screen. With an old visible minY of 0, height
    // 1000 and a panel midY of 750, relY is 0.75; on a new screen with minY 0, height 800 and a
    // panel height of 100, y = 600 - 50 = 550. An old height of 0 uses 0.5.
    const double relY = oldVisible.height() == 0 ? 0.5 : (frame.midY() - oldVisible.minY()) / oldVisible.height();
    homeScreenFrame_ = screen.frame;
    const Rect v = screen.visibleFrame;
    double y = v.minY() + relY * v.height() - frame.height() / 2;
    y = std::min(std::max(y, v.minY()), v.maxY() - frame.height());
    double x = 0;
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        x = placement_ == WidgetPlacement::right ? v.maxX() - frame.width() : v.minX();
        // The frame is moved to the docked spot first because isEdgeShared reads the live frame
        // and must judge the edge on the new screen.
        panel_->setFrameOrigin({x, y});
        Point placed{x, y};
        if (!isEdgeShared()) {
            placed.x += placement_ == WidgetPlacement::right ? frame.width() - kPeekStrip : -(frame.width() - kPeekStrip);
        }
        panel_->setFrameOrigin(placed);
        // setEdgePeekClip applies a content offset only when the edge is shared; otherwise it
        // clears it.
        setEdgePeekClip(true, false);
    } else {
        // Outside edge peek x is carried over by the same relative rule as y and clamped to the
        // new visible frame.
        const double relX = oldVisible.width() == 0 ? 0.5 : (frame.midX() - oldVisible.minX()) / oldVisible.width();
        x = v.minX() + relX * v.width() - frame.width() / 2;
        x = std::min(std::max(x, v.minX()), v.maxX() - frame.width());
        panel_->setFrameOrigin({x, y});
    }
    // The anchor uses the docked x, not the tucked one, matching
    // updatePreferredShellAnchorFromCurrentFrame.
    preferredShellAnchor_ = {placement_ == WidgetPlacement::right ? x + frame.width() : x, y + frame.height()};
}

} // namespace quenbry::widget
