#pragma once

#include "quenbry/ui/AnimationSet.h"
#include "quenbry/ui/Color.h"
#include "quenbry/ui/Screen.h"
#include "quenbry/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::ui {

class WindowServer;

// Window levels with the window server's numbering.
namespace level {
constexpr int kNormal = 0;
constexpr int kFloating = 3;
constexpr int kModalPanel = 8;
constexpr int kMainMenu = 24;
constexpr int kStatus = 25;
constexpr int kPopUpMenu = 101;
constexpr int kScreenSaver = 1000;
} // namespace level

// How a panel relates to keyboard focus. The product's windows are
// non-activating: showing or clicking them never activates the application,
// and they become key (take keyboard input) only when they can and, for
// "only if needed" panels, only when a view that needs it (a text field) is
// clicked. A window that cannot become key never takes focus from the user's
// application.
struct WindowStyle {
    bool nonactivating = true;
    bool canBecomeKey = false;
    bool becomesKeyOnlyIfNeeded = true;
    bool hasShadow = false;
    bool opaque = false;
    Color backgroundColor = Color::clear();
};

// A top-level window (a panel): frame in global coordinates, alpha, level,
// ordering, child windows, its content view, mouse handling. Frame and alpha
// animate through animator() inside an animation group. A window must not
// outlive its window server (it unregisters itself when destroyed).
class Window : public std::enable_shared_from_this<Window> {
public:
    static std::shared_ptr<Window> make(WindowServer& server, const Rect& frame, WindowStyle style = {});
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowServer& server() const { return server_; }
    Context& context() const;
    const WindowStyle& style() const { return style_; }
    // A name for logs, the simulated desktop's state and tests.
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    Rect frame() const { return frame_; }
    // Moves and resizes; child windows move along. Emits moved/resized.
    void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin) { setFrame(frame_.withOrigin(origin)); }
    Rect presentationFrame() const;
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    double presentationAlpha() const;
    int level() const { return level_; }
    void setLevel(int level);
    std::uint32_t collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(std::uint32_t behavior) { collectionBehavior_ = behavior; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool hides) { hidesOnDeactivate_ = hides; }
    // Excluded from screen capture and sharing.
    bool isSharingDisabled() const { return sharingDisabled_; }
    void setSharingDisabled(bool disabled) { sharingDisabled_ = disabled; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool movable) { movableByBackground_ = movable; }

    bool isVisible() const { return visible_; }
    // Increases each time the window is ordered front; later is in front
    // within a level.
    std::uint64_t orderStamp() const { return orderStamp_; }
    // Brings the window (and its child windows) to the front of its level.
    void orderFront();
    void orderOut();
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    void setIgnoresMouseEvents(bool ignores);
    bool acceptsMouseMovedEvents() const { return acceptsMouseMoved_; }
    void setAcceptsMouseMovedEvents(bool accepts) { acceptsMouseMoved_ = accepts; }

    bool canBecomeKey() const { return style_.canBecomeKey; }
    bool isKey() const;
    // Makes the window key when it can; returns whether it is key now.
    bool makeKey();

    // The view that receives key events (a clicked text field, or one made
    // first responder); null when none.
    View* firstResponder() const { return firstResponder_.lock().get(); }
    bool makeFirstResponder(const std::shared_ptr<View>& view);

    enum class Ordering { above, below };
    // Keeps `child` directly above or below this window and moves it along.
    void addChildWindow(const std::shared_ptr<Window>& child, Ordering ordering);
    void removeChildWindow(const std::shared_ptr<Window>& child);
    Window* parentWindow() const { return parent_; }
    std::vector<std::shared_ptr<Window>> childWindows() const;
    Ordering childOrdering() const { return childOrdering_; }

    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Sizes `view` to the window and makes it the content.
    void setContentView(std::shared_ptr<View> view);

    // The screen that holds most of the window (none when off every screen).
    std::optional<Screen> screen() const;
    // The pointer in window coordinates.
    Point mouseLocationOutsideOfEventStream() const;
    Point convertFromScreen(Point p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }
    Point convertToScreen(Point p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
    Rect convertToScreen(const Rect& r) const { return r.offsetBy(frame_.origin.x, frame_.origin.y); }

    // Signals.
    std::function<void()> onMoved;
    std::function<void()> onResized;

    // A mouse tracking loop: until `handler` returns false, mouse events of
    // `mask` go to it instead of to views (the product's event-tracking run
    // loops, written as a callback).
    using TrackingHandler = std::function<bool(const MouseEvent&)>;
    void trackEvents(platform::InputEventMask mask, TrackingHandler handler);
    bool isTracking() const { return static_cast<bool>(tracker_); }

    // Delivers an event whose location is in global coordinates.
    void sendEvent(const platform::InputEvent& event);

    // Animations of the frame ("frame", a Rect) and alpha ("alpha").
    class Animator {
    public:
        explicit Animator(Window& window) : window_(window) {}
        void setFrame(const Rect& frame);
        void setFrameOrigin(Point origin) { setFrame(window_.frame().withOrigin(origin)); }
        void setAlpha(double alpha);

    private:
        Window& window_;
    };
    Animator animator() { return Animator(*this); }
    bool isAnimating() const { return !animations_.empty(); }
    // Ends frame and alpha animations where they are headed (the model values).
    void removeAllAnimations() { animations_.removeAll(); }

    // Runs pending layout of the content (before drawing or measuring).
    void layoutIfNeeded();

private:
    Window(WindowServer& server, const Rect& frame, WindowStyle style);
    friend class WindowServer;
    void deliverMouse(const MouseEvent& e);
    // The value of animated property `key` ("frame", "alpha") as shown now.
    Value presented(const std::string& key, Value model) const;
    // Updates tracking areas of the content for a pointer at `global`.
    void updateTracking(const platform::InputEvent& event);

    WindowServer& server_;
    WindowStyle style_;
    std::string name_;
    Rect frame_;
    double alpha_ = 1;
    int level_ = level::kNormal;
    std::uint32_t collectionBehavior_ = 0;
    bool hidesOnDeactivate_ = false;
    bool sharingDisabled_ = false;
    bool movableByBackground_ = false;
    bool visible_ = false;
    bool ignoresMouse_ = false;
    bool acceptsMouseMoved_ = false;
    std::uint64_t orderStamp_ = 0;
    Window* parent_ = nullptr;
    Ordering childOrdering_ = Ordering::above;
    std::vector<std::weak_ptr<Window>> children_;
    std::shared_ptr<View> contentView_;
    std::weak_ptr<View> mouseDownView_;
    std::weak_ptr<View> firstResponder_;
    platform::InputEventMask trackerMask_ = 0;
    TrackingHandler tracker_;
    AnimationSet animations_;
};

} // namespace quenbry::ui
