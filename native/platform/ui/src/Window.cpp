/*
 * Runs a top-level window registered with a WindowServer. It keeps the frame, alpha, level,
 * visibility and order stamp, plus a content view sized to the frame. Child windows are held
 * weakly and move, show and hide with their parent. Frame and alpha have their own animation set.
 * Model changes call server_.windowsChanged. sendEvent sends key-down events to the first
 * responder. Mouse events go either to an active tracking handler or, through deliverMouse, to the
 * view under the pointer, and the mouse-down view is remembered so drags and the release reach it.
 * updateTracking turns tracking areas into enter, exit and move calls.
 */
#include "quenbry/ui/Window.h"

#include "quenbry/ui/WindowServer.h"

#include <algorithm>

namespace quenbry::ui {

using platform::InputEventType;

std::shared_ptr<Window> Window::make(WindowServer& server, const Rect& frame, WindowStyle style) {
    return std::shared_ptr<Window>(new Window(server, frame, style));
}

Window::Window(WindowServer& server, const Rect& frame, WindowStyle style)
    : server_(server), style_(style), frame_(frame.standardized()),
      animations_(server.context(), [&server] { server.context().noteChange(); }) {
    server_.registerWindow(this);
    // Every window starts with an empty content view sized to its frame.
    setContentView(View::make(server.context()));
}

Window::~Window() {
    // Children outlive nothing through this window, but their parent_ pointers are cleared so none
    // still points here.
    for (const auto& weak : children_) {
        if (auto child = weak.lock()) {
            child->parent_ = nullptr;
        }
    }
    if (contentView_) {
        contentView_->setWindow(nullptr);
    }
    server_.unregisterWindow(this);
}

Context& Window::context() const { return server_.context(); }

void Window::setFrame(const Rect& input) {
    const Rect frame = input.standardized();
    const Rect old = frame_;
    // An unchanged frame returns early, with no server update and no callbacks.
    if (frame == old) {
        return;
    }
    frame_ = frame;
    const double dx = frame.origin.x - old.origin.x;
    const double dy = frame.origin.y - old.origin.y;
    for (const auto& child : childWindows()) {
        // Children move by the same offset and keep their size. If the parent goes from (0, 0) to
        // (10, 5), a child at (100, 100) moves to (110, 105).
        child->setFrame(child->frame().offsetBy(dx, dy));
    }
    if (contentView_ && frame.size != old.size) {
        contentView_->setFrame({0, 0, frame.size.width, frame.size.height});
    }
    server_.windowsChanged();
    // onMoved fires before onResized when both change.
    if (frame.origin != old.origin && onMoved) {
        onMoved();
    }
    if (frame.size != old.size && onResized) {
        onResized();
    }
}

Value Window::presented(const std::string& key, Value model) const {
    Value shown = model;
    // The getter returns the model value for every key. Only the value reported for `key` is kept,
    // and if nothing animates `key` the model value comes back.
    animations_.evaluate([&model](const std::string&) { return model; },
                         [&](const std::string& k, const Value& v) {
                             if (k == key) {
                                 shown = v;
                             }
                         });
    return shown;
}

// If the evaluated value is not a Rect, the model frame is used.
Rect Window::presentationFrame() const { return valueAs<Rect>(presented("frame", frame_)).value_or(frame_); }

void Window::setAlpha(double alpha) {
    alpha_ = alpha;
    server_.windowsChanged();
}

double Window::presentationAlpha() const { return valueAs<double>(presented("alpha", alpha_)).value_or(alpha_); }

void Window::setLevel(int level) {
    level_ = level;
    server_.windowsChanged();
}

void Window::orderFront() {
    visible_ = true;
    // Children are ordered after the parent, so they get later stamps.
    orderStamp_ = server_.nextOrderStamp();
    for (const auto& child : childWindows()) {
        child->orderFront();
    }
    server_.windowsChanged();
}

void Window::orderOut() {
    visible_ = false;
    for (const auto& child : childWindows()) {
        child->orderOut();
    }
    // A window that is ordered out gives up key status.
    if (server_.keyWindow() == this) {
        server_.setKeyWindow(nullptr);
    }
    server_.windowsChanged();
}

void Window::setIgnoresMouseEvents(bool ignores) { ignoresMouse_ = ignores; }

bool Window::isKey() const { return server_.keyWindow() == this; }

bool Window::makeKey() {
    // The window becomes key only if its style allows it and it is visible. The return value
    // reports the server's actual state.
    if (style_.canBecomeKey && visible_) {
        server_.setKeyWindow(this);
    }
    return isKey();
}

bool Window::makeFirstResponder(const std::shared_ptr<View>& view) {
    // A null view clears the first responder. Otherwise the view must be in this window and accept
    // first responder.
    if (view && (view->window() != this || !view->acceptsFirstResponder())) {
        return false;
    }
    firstResponder_ = view;
    return true;
}

void Window::addChildWindow(const std::shared_ptr<Window>& child, Ordering ordering) {
    if (!child || child.get() == this) {
        return;
    }
    // A child moves from any earlier parent. It is held weakly, so this list does not keep it
    // alive, and it is shown at once if this window is visible.
    if (child->parent_ != nullptr) {
        child->parent_->removeChildWindow(child);
    }
    child->parent_ = this;
    child->childOrdering_ = ordering;
    children_.push_back(child);
    if (visible_) {
        child->orderFront();
    }
    server_.windowsChanged();
}

void Window::removeChildWindow(const std::shared_ptr<Window>& child) {
    const auto before = children_.size();
    // Expired entries are pruned too, and pruning alone also counts as a change.
    std::erase_if(children_, [&](const auto& weak) {
        auto c = weak.lock();
        return !c || c == child;
    });
    if (child && child->parent_ == this) {
        child->parent_ = nullptr;
    }
    if (children_.size() != before) {
        server_.windowsChanged();
    }
}

std::vector<std::shared_ptr<Window>> Window::childWindows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& weak : children_) {
        if (auto child = weak.lock()) {
            out.push_back(std::move(child));
        }
    }
    return out;
}

void Window::setContentView(std::shared_ptr<View> view) {
    // The old content view is detached from the window. The new one is taken out of any superview,
    // placed at the origin with the window's size, and then attached.
    if (contentView_) {
        contentView_->setWindow(nullptr);
    }
    contentView_ = std::move(view);
    if (contentView_) {
        contentView_->removeFromSuperview();
        contentView_->setFrame({0, 0, frame_.size.width, frame_.size.height});
        contentView_->setWindow(this);
    }
    server_.windowsChanged();
}

std::optional<Screen> Window::screen() const {
    std::optional<Screen> best;
    double bestArea = 0;
    // The window's screen is the one it overlaps most. With no overlap the result is empty, and on
    // a tie the first screen in the list wins.
    for (const Screen& s : server_.screens()) {
        const Rect common = s.frame.intersection(frame_);
        const double area = common.width() * common.height();
        if (area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

Point Window::mouseLocationOutsideOfEventStream() const { return convertFromScreen(server_.mouseLocation()); }

void Window::trackEvents(platform::InputEventMask mask, TrackingHandler handler) {
    trackerMask_ = mask;
    tracker_ = std::move(handler);
}

void Window::layoutIfNeeded() {
    if (contentView_) {
        contentView_->layoutSubtreeIfNeeded();
    }
}

void Window::sendEvent(const platform::InputEvent& event) {
    auto self = shared_from_this(); // handlers may drop the last other reference
    // Among key events only keyDown is delivered, and only to a first responder that is still
    // alive.
    if (event.isKey()) {
        if (event.type == InputEventType::keyDown) {
            if (auto responder = firstResponder_.lock()) {
                responder->keyDown(event);
            }
        }
        return;
    }
    const MouseEvent me{event, convertFromScreen(toPoint(event.location)), this};
    if (tracker_ && (trackerMask_ & event.maskBit()) != 0) {
        // The handler is copied so it can replace tracker_ while it runs. A false return ends
        // tracking. Events it takes are not delivered to views.
        auto handler = tracker_; // the handler may start a new loop
        if (!handler(me) && tracker_ && trackerMask_ != 0) {
            tracker_ = nullptr;
            trackerMask_ = 0;
        }
        return;
    }
    deliverMouse(me);
}

void Window::deliverMouse(const MouseEvent& me) {
    // Layout runs first so the hit test sees current frames.
    layoutIfNeeded();
    const auto type = me.type();
    const auto hitAt = [&]() -> std::shared_ptr<View> {
        View* hit = contentView_ ? contentView_->hitTest(me.locationInWindow) : nullptr;
        return hit ? hit->shared_from_this() : nullptr;
    };
    switch (type) {
    case InputEventType::leftMouseDown:
    case InputEventType::rightMouseDown:
    case InputEventType::otherMouseDown: {
        auto hit = hitAt();
        // Set even when nothing is hit, so a miss clears an old target.
        mouseDownView_ = hit;
        if (!hit) {
            return;
        }
        if (hit->acceptsFirstResponder()) {
            firstResponder_ = hit;
        }
        // With becomesKeyOnlyIfNeeded, only a view that needs it makes the window key.
        // otherMouseDown still sets the first responder and key status but calls no view handler.
        if (style_.canBecomeKey && (!style_.becomesKeyOnlyIfNeeded || hit->needsPanelToBecomeKey())) {
            makeKey();
        }
        if (type == InputEventType::leftMouseDown) {
            hit->mouseDown(me);
        } else if (type == InputEventType::rightMouseDown) {
            hit->rightMouseDown(me);
        }
        return;
    }
    case InputEventType::leftMouseDragged:
    case InputEventType::rightMouseDragged:
    case InputEventType::otherMouseDragged:
        // Drags go to the mouse-down view even after the pointer leaves it.
        if (auto view = mouseDownView_.lock()) {
            view->mouseDragged(me);
        }
        return;
    case InputEventType::leftMouseUp:
    case InputEventType::rightMouseUp:
    case InputEventType::otherMouseUp:
        if (auto view = mouseDownView_.lock()) {
            // The target is cleared before the handler runs. otherMouseUp just clears it.
            mouseDownView_.reset();
            if (type == InputEventType::leftMouseUp) {
                view->mouseUp(me);
            } else if (type == InputEventType::rightMouseUp) {
                view->rightMouseUp(me);
            }
        }
        return;
    case InputEventType::scrollWheel:
        // Scrolling goes to the view under the pointer, not to the mouse-down view.
        if (auto hit = hitAt()) {
            hit->scrollWheel(me);
        }
        return;
    default:
        return;
    }
}

namespace {

void collectViews(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
    // Hidden views and their whole subtrees are skipped. The order is parent before children.
    if (!view || view->isHidden()) {
        return;
    }
    out.push_back(view);
    for (const auto& child : view->subviews()) {
        collectViews(child, out);
    }
}

} // namespace

void Window::updateTracking(const platform::InputEvent& event) {
    std::vector<std::shared_ptr<View>> views;
    collectViews(contentView_, views);
    const MouseEvent me{event, convertFromScreen(toPoint(event.location)), this};
    // While any button is down, only areas enabled during drags are checked. The others keep their
    // inside flag unchanged.
    const bool dragging = server_.pressedMouseButtons() != 0;
    struct Call {
        std::shared_ptr<View> view;
        TrackingArea area;
        int kind; // 0 entered, 1 exited, 2 moved
    };
    std::vector<Call> calls;
    for (const auto& view : views) {
        for (TrackingArea& area : view->mutableTrackingAreas()) {
            if (dragging && (area.options & tracking::kEnabledDuringMouseDrag) == 0) {
                continue;
            }
            // kInVisibleRect follows the view's current bounds instead of the stored rect.
            const Rect local = (area.options & tracking::kInVisibleRect) != 0 ? view->bounds() : area.rect;
            const Rect inWindow = view->convertToWindow(local);
            // A window that is not visible counts the mouse as outside every area, so showing or
            // hiding it sends exits or enters.
            const bool inside = visible_ && inWindow.contains(me.locationInWindow);
            if (inside != area.inside) {
                area.inside = inside;
                if ((area.options & tracking::kMouseEnteredAndExited) != 0) {
                    calls.push_back({view, area, inside ? 0 : 1});
                }
            } else if (inside && (area.options & tracking::kMouseMoved) != 0 &&
                       (event.type == InputEventType::mouseMoved || event.type == InputEventType::leftMouseDragged)) {
                calls.push_back({view, area, 2});
            }
        }
    }
    // Calls are gathered first and made afterwards, so handlers that change the view tree do not
    // disturb the scan. Each call carries a copy of its area.
    for (const Call& call : calls) {
        if (call.kind == 0) {
            call.view->mouseEntered(me, call.area);
        } else if (call.kind == 1) {
            call.view->mouseExited(me, call.area);
        } else {
            call.view->mouseMoved(me, call.area);
        }
    }
}

void Window::Animator::setFrame(const Rect& frame) {
    const Transaction* group = window_.context().currentAnimationGroup();
    if (group == nullptr) {
        window_.setFrame(frame);
        return;
    }
    // The animation starts from the frame now shown and ends at the stored frame, which is the
    // standardized input.
    const Rect from = window_.presentationFrame();
    window_.setFrame(frame);
    window_.animations_.add(BasicAnimation("frame", from, window_.frame(), group->duration, group->timingFunction), "frame");
}

void Window::Animator::setAlpha(double alpha) {
    const Transaction* group = window_.context().currentAnimationGroup();
    if (group == nullptr) {
        window_.setAlpha(alpha);
        return;
    }
    // Like setFrame, the fade starts from the alpha now shown. Without an active animation group,
    // the alpha changes at once.
    const double from = window_.presentationAlpha();
    window_.setAlpha(alpha);
    window_.animations_.add(BasicAnimation("alpha", from, alpha, group->duration, group->timingFunction), "alpha");
}

} // namespace quenbry::ui
