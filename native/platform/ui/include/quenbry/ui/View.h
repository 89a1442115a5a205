#pragma once

#include "quenbry/ui/Context.h"
#include "quenbry/ui/Events.h"
#include "quenbry/ui/Layer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quenbry::ui {

class Window;

// Tracking area options, with the toolkit's bit values.
namespace tracking {
constexpr std::uint32_t kMouseEnteredAndExited = 0x01;
constexpr std::uint32_t kMouseMoved = 0x02;
constexpr std::uint32_t kActiveAlways = 0x80;
// The area follows the view's visible bounds instead of its own rect.
constexpr std::uint32_t kInVisibleRect = 0x200;
constexpr std::uint32_t kEnabledDuringMouseDrag = 0x400;
} // namespace tracking

struct TrackingArea {
    std::uint64_t id = 0;
    Rect rect; // in the view's bounds coordinates
    std::uint32_t options = tracking::kMouseEnteredAndExited | tracking::kActiveAlways;
    bool inside = false;
};

constexpr double kNoIntrinsicMetric = -1;

// A rectangle of a window's content with its own layer (every view is
// layer-backed), subviews, layout, hit testing and mouse handling. Frames are
// in the superview's coordinates; the bounds origin shifts what the view
// shows (scrolling, clipping offsets). Mouse events a view does not handle go
// to its superview.
class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> make(Context& context, const Rect& frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    Context& context() const { return context_; }
    Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& layerPointer() const { return layer_; }

    Rect frame() const { return frame_; }
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin) { setFrame(frame_.withOrigin(origin)); }
    void setFrameSize(Size size) { setFrame(frame_.withSize(size)); }
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    // Hidden itself or inside a hidden superview.
    bool isHiddenOrHasHiddenAncestor() const;
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);

    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    Window* window() const { return window_; }
    void addSubview(std::shared_ptr<View> view);
    enum class Order { above, below };
    // Next to `relativeTo` (front- or backmost when null).
    void addSubview(std::shared_ptr<View> view, Order order, const View* relativeTo);
    void removeFromSuperview();

    // Layout: layout() places subviews; it runs from layoutSubtreeIfNeeded()
    // (windows run it before drawing) after setNeedsLayout() or a size change.
    virtual void layout() {}
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutSubtreeIfNeeded();

    // The deepest visible view under `point` (in the superview's coordinates),
    // front subviews first; null when outside.
    virtual View* hitTest(Point point);
    // Natural size of the content; kNoIntrinsicMetric where there is none.
    virtual Size intrinsicContentSize() const { return {kNoIntrinsicMetric, kNoIntrinsicMetric}; }

    Point convertFromWindow(Point p) const;
    Point convertToWindow(Point p) const;
    Rect convertToWindow(const Rect& r) const;
    // From `other`'s coordinates (the window's when null).
    Point convert(Point p, const View* other) const;

    std::uint64_t addTrackingArea(const Rect& rect, std::uint32_t options);
    void removeTrackingArea(std::uint64_t id);
    const std::vector<TrackingArea>& trackingAreas() const { return trackingAreas_; }
    std::vector<TrackingArea>& mutableTrackingAreas() { return trackingAreas_; }

    // Events. Mouse events a view leaves unhandled go to its superview; key
    // down returns whether it handled (swallowed) the key.
    virtual void mouseDown(const MouseEvent& e);
    virtual void mouseDragged(const MouseEvent& e);
    virtual void mouseUp(const MouseEvent& e);
    virtual void rightMouseDown(const MouseEvent& e);
    virtual void rightMouseUp(const MouseEvent& e);
    virtual void scrollWheel(const MouseEvent& e);
    virtual void mouseEntered(const MouseEvent&, const TrackingArea&) {}
    virtual void mouseExited(const MouseEvent&, const TrackingArea&) {}
    virtual void mouseMoved(const MouseEvent&, const TrackingArea&) {}
    virtual bool keyDown(const platform::InputEvent& e);
    virtual bool acceptsFirstResponder() const { return false; }
    // A click on this view makes a panel that becomes key "only if needed" key.
    virtual bool needsPanelToBecomeKey() const { return false; }

    // Inside an animation group, frame and alpha changes animate from what
    // is shown with the group's duration and curve; outside, they apply at once.
    class Animator {
    public:
        explicit Animator(View& view) : view_(view) {}
        void setAlpha(double alpha);
        void setFrame(const Rect& frame);
        void setFrameOrigin(Point origin) { setFrame(view_.frame().withOrigin(origin)); }

    private:
        View& view_;
    };
    Animator animator() { return Animator(*this); }

protected:
    View(Context& context, const Rect& frame, std::shared_ptr<Layer> layer = nullptr);
    virtual void didMoveToWindow() {}
    virtual void frameSizeChanged() {}

private:
    friend class Window;
    void setWindow(Window* window);

    Context& context_;
    std::shared_ptr<Layer> layer_;
    Rect frame_;
    Point boundsOrigin_;
    bool hidden_ = false;
    double alpha_ = 1;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    bool needsLayout_ = true;
    std::vector<TrackingArea> trackingAreas_;
    std::uint64_t nextTrackingId_ = 1;
};

// Makes a view subclass, whose constructors are protected like View's.
template <typename T, typename... Args>
std::shared_ptr<T> makeView(Args&&... args) {
    struct Made final : T {
        explicit Made(Args&&... a) : T(std::forward<Args>(a)...) {}
    };
    return std::make_shared<Made>(std::forward<Args>(args)...);
}

} // namespace quenbry::ui
