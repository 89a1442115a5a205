/*
 * Keeps a tree of views in step with a tree of layers. Each View owns a Layer, and the layer's
 * bounds, position, hidden state and sublayer order follow the view's frame, bounds origin, hidden
 * flag and subview order, updated inside withoutActions so none of it animates implicitly. Views
 * point up through a raw superview_ and down through shared_ptr subviews, and the window pointer
 * is pushed down the whole subtree. Layout is deferred: setNeedsLayout marks the view and notifies
 * the context, and layoutSubtreeIfNeeded runs it later. Mouse and key events a view does not
 * handle bubble up to its superview.
 */
#include "quenbry/ui/View.h"

#include "quenbry/ui/Window.h"

#include <algorithm>
#include <stdexcept>

namespace quenbry::ui {

namespace {

} // namespace

View::View(Context& context, const Rect& frame, std::shared_ptr<Layer> layer)
    : context_(context), layer_(layer ? std::move(layer) : Layer::make(context)), frame_(frame.standardized()) {
    layer_->setOwningView(this);
    context_.withoutActions([&] {
        layer_->setAnchorPoint({0, 0});
        layer_->setBounds({boundsOrigin_, frame_.size});
        layer_->setPosition(frame_.origin);
    });
}

View::~View() {
    for (auto& subview : subviews_) {
        // Subviews may outlive this view through other shared_ptrs, so their back pointers and
        // window are cleared.
        subview->superview_ = nullptr;
        subview->setWindow(nullptr);
    }
    layer_->setOwningView(nullptr);
}

std::shared_ptr<View> View::make(Context& context, const Rect& frame) { return makeView<View>(context, frame); }

void View::setFrame(const Rect& input) {
    const Rect frame = input.standardized();
    const bool resized = frame.size != frame_.size;
    frame_ = frame;
    context_.withoutActions([&] {
        layer_->setBounds({boundsOrigin_, frame_.size});
        layer_->setPosition(frame_.origin);
    });
    // A pure move does not trigger layout or frameSizeChanged; only a size change does.
    if (resized) {
        setNeedsLayout();
        frameSizeChanged();
    }
}

void View::setBoundsOrigin(Point origin) {
    // The bounds origin shifts what the view shows. hitTest and the coordinate conversions add it
    // in.
    boundsOrigin_ = origin;
    context_.withoutActions([&] { layer_->setBounds({boundsOrigin_, frame_.size}); });
}

void View::setHidden(bool hidden) {
    hidden_ = hidden;
    context_.withoutActions([&] { layer_->setHidden(hidden); });
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v->hidden_) {
            return true;
        }
    }
    return false;
}

void View::setAlpha(double alpha) {
    alpha_ = alpha;
    layer_->setOpacity(alpha); // animates only inside a group that allows it
}

void View::addSubview(std::shared_ptr<View> view) { addSubview(std::move(view), Order::above, nullptr); }

void View::addSubview(std::shared_ptr<View> view, Order order, const View* relativeTo) {
    if (!view || view.get() == this) {
        throw std::invalid_argument("a view cannot be its own subview");
    }
    // Detaching first lets a view that is already a subview here be moved to a new position.
    // relativeTo is then looked up among the remaining subviews.
    view->removeFromSuperview();
    auto at = subviews_.end();
    if (relativeTo != nullptr) {
        at = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == relativeTo; });
        // If relativeTo is not found, `at` stays at end, so the view goes on top whatever `order`
        // says.
        if (at != subviews_.end() && order == Order::above) {
            ++at;
        }
    } else if (order == Order::below) {
        at = subviews_.begin();
    }
    // Keep the layer order in step: the layer goes right after the layer of
    // the subview before it (or first among the subview layers).
    const std::size_t index = static_cast<std::size_t>(at - subviews_.begin());
    view->superview_ = this;
    subviews_.insert(at, view);
    if (index > 0) {
        layer_->insertSublayerAbove(view->layer_, *subviews_[index - 1]->layer_);
    } else if (subviews_.size() > 1) {
        layer_->insertSublayerBelow(view->layer_, *subviews_[1]->layer_);
    } else {
        layer_->addSublayer(view->layer_);
    }
    view->setWindow(window_);
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (parent == nullptr) {
        return;
    }
    // Erasing from the parent's list may drop the last owning reference. shared_from_this also
    // requires the view to be owned by a shared_ptr.
    auto self = shared_from_this(); // keep alive while detaching
    superview_ = nullptr;
    std::erase_if(parent->subviews_, [this](const auto& v) { return v.get() == this; });
    layer_->removeFromSuperlayer();
    setWindow(nullptr);
}

void View::setWindow(Window* window) {
    if (window_ == window) {
        // The early return keeps didMoveToWindow from firing when nothing changed. Subviews are
        // updated before this view's own callback.
        return;
    }
    window_ = window;
    for (auto& subview : subviews_) {
        subview->setWindow(window);
    }
    didMoveToWindow();
}

void View::setNeedsLayout() {
    needsLayout_ = true;
    context_.noteChange();
}

void View::layoutSubtreeIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        layout();
    }
    // Copy: layout may rearrange subviews.
    const auto children = subviews_;
    for (const auto& child : children) {
        child->layoutSubtreeIfNeeded();
    }
}

View* View::hitTest(Point point) {
    // `point` is in the superview's coordinates, since it is tested against the frame. Hidden
    // views hide their whole subtree from hits.
    if (hidden_ || !frame_.contains(point)) {
        return nullptr;
    }
    // With frame origin (10, 10) and bounds origin (0, 5), the point (15, 20) becomes (5, 15).
    const Point local{point.x - frame_.origin.x + boundsOrigin_.x, point.y - frame_.origin.y + boundsOrigin_.y};
    // Subviews are tried from last to first, so the topmost subview (added last) wins.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (View* hit = (*it)->hitTest(local)) {
            return hit;
        }
    }
    return this;
}

Point View::convertToWindow(Point p) const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        // Each level adds its frame origin and subtracts its bounds origin. A view at (10, 10)
        // inside one at (100, 0) maps (1, 1) to (11, 11) and then to (111, 11).
        p = {p.x - v->boundsOrigin_.x + v->frame_.origin.x, p.y - v->boundsOrigin_.y + v->frame_.origin.y};
    }
    return p;
}

Point View::convertFromWindow(Point p) const {
    // Converting the bounds origin gives where this view's visible top-left lies in the window,
    // and that offset is then undone.
    const Point origin = convertToWindow(Point{boundsOrigin_.x, boundsOrigin_.y});
    return {p.x - origin.x + boundsOrigin_.x, p.y - origin.y + boundsOrigin_.y};
}

// Only the origin is converted and the size is kept, so no scaling is accounted for.
Rect View::convertToWindow(const Rect& r) const { return {convertToWindow(r.origin), r.size}; }

Point View::convert(Point p, const View* other) const {
    // A null `other` means `p` is already in window coordinates.
    return convertFromWindow(other != nullptr ? other->convertToWindow(p) : p);
}

std::uint64_t View::addTrackingArea(const Rect& rect, std::uint32_t options) {
    // Ids count up per view from nextTrackingId_. A new area starts as not containing the mouse.
    trackingAreas_.push_back({nextTrackingId_, rect, options, false});
    return nextTrackingId_++;
}

void View::removeTrackingArea(std::uint64_t id) {
    std::erase_if(trackingAreas_, [id](const TrackingArea& a) { return a.id == id; });
}

// The default handlers pass the event to the superview. At the root, the event is dropped.
void View::mouseDown(const MouseEvent& e) {
    if (superview_ != nullptr) {
        superview_->mouseDown(e);
    }
}

void View::mouseDragged(const MouseEvent& e) {
    if (superview_ != nullptr) {
        superview_->mouseDragged(e);
    }
}

void View::mouseUp(const MouseEvent& e) {
    if (superview_ != nullptr) {
        superview_->mouseUp(e);
    }
}

void View::rightMouseDown(const MouseEvent& e) {
    if (superview_ != nullptr) {
        superview_->rightMouseDown(e);
    }
}

void View::rightMouseUp(const MouseEvent& e) {
    if (superview_ != nullptr) {
        superview_->rightMouseUp(e);
    }
}

void View::scrollWheel(const MouseEvent& e) {
    if (superview_ != nullptr) {
        superview_->scrollWheel(e);
    }
}

// Returns false when no view up the chain handles the key.
bool View::keyDown(const platform::InputEvent& e) { return superview_ != nullptr && superview_->keyDown(e); }

void View::Animator::setAlpha(double alpha) {
    Context& context = view_.context_;
    const Transaction* group = context.currentAnimationGroup();
    if (group == nullptr) {
        view_.setAlpha(alpha);
        return;
    }
    // Starting from the presentation value lets an animation already running continue from what is
    // on screen. The model is set without actions so that only this explicit animation runs.
    const double from = view_.layer_->presentation().opacity;
    view_.alpha_ = alpha;
    context.withoutActions([&] { view_.layer_->setOpacity(alpha); });
    view_.layer_->addAnimation(BasicAnimation("opacity", from, alpha, group->duration, group->timingFunction), "opacity");
}

void View::Animator::setFrame(const Rect& input) {
    Context& context = view_.context_;
    const Transaction* group = context.currentAnimationGroup();
    if (group == nullptr) {
        view_.setFrame(input);
        return;
    }
    // The shown state is captured before setFrame changes the model. Only position and bounds size
    // are animated; the bounds origin jumps.
    const LayerState shown = view_.layer_->presentation();
    view_.setFrame(input);
    const LayerState& target = view_.layer_->model();
    view_.layer_->addAnimation(BasicAnimation("position", shown.position, target.position, group->duration, group->timingFunction),
                               "position");
    view_.layer_->addAnimation(
        BasicAnimation("bounds.size", shown.bounds.size, target.bounds.size, group->duration, group->timingFunction), "bounds.size");
}

} // namespace quenbry::ui
