/*
 * Checks the window server and windows together. It covers stacking by level, order and child
 * windows, screens, grouped animation of frames and alpha, routing of posted mouse and key events
 * to views, tracking loops and tracking areas, event monitors, and when panels become key. Tests
 * post raw InputEvents to the server, which finds the window and view under the point and calls
 * the view's handlers. RecordingView logs each call with its location converted to view
 * coordinates, so its log shows both which view got an event and where. The fixture installs two
 * screens before each test and reads the front-to-back stack by window name.
 */
#include "UiTestWorld.h"

#include "quenbry/ui/Controls.h"
#include "quenbry/ui/Window.h"
#include "quenbry/ui/WindowServer.h"

#include <gtest/gtest.h>

namespace quenbry::ui {
namespace {

using platform::InputEvent;
using platform::InputEventType;

// Makes a bare input event of the given type at a screen point; other fields keep their defaults.
InputEvent mouse(InputEventType type, Point at) {
    InputEvent e;
    e.type = type;
    e.location = toLocation(at);
    return e;
}

// Records what reaches it and can start the drag-tracking loop.
class RecordingView : public View {
public:
    static std::shared_ptr<RecordingView> make(Context& c, const Rect& frame) { return makeView<RecordingView>(c, frame); }
    // Entries read "kind x,y" in this view's coordinates, except that scroll entries record the
    // phase as its integer value.
    std::vector<std::string> log;
    // When set, a left mouse down starts a tracking loop that takes the drags and the up in place
    // of the normal handlers.
    bool trackOnDown = false;

    void mouseDown(const MouseEvent& e) override {
        log.push_back("down " + where(e));
        if (trackOnDown) {
            const auto mask = platform::eventMaskBit(InputEventType::leftMouseDragged) | platform::eventMaskBit(InputEventType::leftMouseUp);
            // The handler returns true to keep tracking and false on the left mouse up, which ends
            // the loop.
            window()->trackEvents(mask, [this](const MouseEvent& ev) {
                log.push_back(std::string(ev.type() == InputEventType::leftMouseUp ? "track-up " : "track-drag ") + where(ev));
                return ev.type() != InputEventType::leftMouseUp;
            });
        }
    }
    void mouseDragged(const MouseEvent& e) override { log.push_back("drag " + where(e)); }
    void mouseUp(const MouseEvent& e) override { log.push_back("up " + where(e)); }
    void rightMouseDown(const MouseEvent& e) override { log.push_back("right " + where(e)); }
    void scrollWheel(const MouseEvent& e) override { log.push_back("scroll " + std::to_string(static_cast<int>(e.event.phase))); }
    void mouseEntered(const MouseEvent& e, const TrackingArea&) override { log.push_back("enter " + where(e)); }
    void mouseExited(const MouseEvent& e, const TrackingArea&) override { log.push_back("exit " + where(e)); }
    void mouseMoved(const MouseEvent& e, const TrackingArea&) override { log.push_back("moved " + where(e)); }
    bool keyDown(const InputEvent& e) override {
        log.push_back("key " + e.characters);
        return true;
    }

protected:
    using View::View;

private:
    // Converts the window location to view coordinates and truncates each coordinate to an int, so
    // 290.7 would log as 290.
    std::string where(const MouseEvent& e) const {
        const Point p = convertFromWindow(e.locationInWindow);
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
};

class WindowTest : public ::testing::Test {
protected:
    testing::UiTestWorld world;
    WindowServer server{world.context};

    void SetUp() override {
        // Two screens side by side. The first is 1440×900 with 25 points taken from its visible
        // height and has display id 1. The second is 1920×1080, starts at x = 1440 and has display
        // id 2.
        server.setScreens({{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, 2, "Built-in"},
                           {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 2, 1, "External"}});
    }
    // Windows default to the status level, and their names are what stack() reads.
    std::shared_ptr<Window> window(const std::string& name, const Rect& frame, int level = level::kStatus) {
        auto w = Window::make(server, frame);
        w->setName(name);
        w->setLevel(level);
        return w;
    }
    std::vector<std::string> stack() const {
        std::vector<std::string> names;
        // orderedWindows lists windows from front to back, so stack()[0] is the topmost window.
        for (const auto& w : server.orderedWindows()) {
            names.push_back(w->name());
        }
        return names;
    }
};

TEST_F(WindowTest, StackingByLevelOrderAndChildWindows) {
    auto widget = window("widget", {100, 100, 34, 48});
    auto tooltip = window("tooltip", {140, 110, 80, 22});
    auto shadow = window("shadow", {90, 90, 54, 68});
    auto dialog = window("dialog", {400, 300, 300, 200}, level::kFloating);
    auto banner = window("banner", {400, 600, 300, 60});
    widget->orderFront();
    dialog->orderFront();
    banner->orderFront();
    // Both status-level windows stand above the floating dialog. Within a level, the window most
    // recently ordered front is in front.
    EXPECT_EQ(stack(), (std::vector<std::string>{"banner", "widget", "dialog"}));
    widget->addChildWindow(tooltip, Window::Ordering::above);
    widget->addChildWindow(shadow, Window::Ordering::below);
    // Children stack right next to their parent, the tooltip just above and the shadow just below,
    // without moving the banner.
    EXPECT_EQ(stack(), (std::vector<std::string>{"banner", "tooltip", "widget", "shadow", "dialog"}));
    // Ordering the widget front brings its children with it, ahead of the banner.
    widget->orderFront();
    EXPECT_EQ(stack(), (std::vector<std::string>{"tooltip", "widget", "shadow", "banner", "dialog"}));
    // Children move with their parent and leave with it.
    widget->setFrameOrigin({200, 100});
    EXPECT_EQ(tooltip->frame(), Rect(240, 110, 80, 22));
    EXPECT_EQ(shadow->frame(), Rect(190, 90, 54, 68));
    widget->orderOut();
    EXPECT_EQ(stack(), (std::vector<std::string>{"banner", "dialog"}));
    EXPECT_FALSE(tooltip->isVisible());
}

TEST_F(WindowTest, ScreensMainScreenAndWindowScreen) {
    EXPECT_EQ(server.mainScreen()->name, "Built-in");
    auto w = window("w", {1500, 100, 200, 100});
    // x = 1500 lies on the second screen, which has id 2.
    EXPECT_EQ(w->screen()->displayId, 2u);
    w->setFrameOrigin({-500, -500});
    // At (−500, −500) the frame is on no screen.
    EXPECT_FALSE(w->screen().has_value());
    server.setScreens({});
    // Without screens there is no main screen either.
    EXPECT_FALSE(server.mainScreen().has_value());
}

TEST_F(WindowTest, FrameAndAlphaAnimateTogetherInAGroupWithOneCompletion) {
    auto w = window("w", {0, 0, 34, 48});
    auto content = View::make(world.context);
    w->setContentView(content);
    int moved = 0;
    w->onMoved = [&] { ++moved; };
    bool done = false;
    // Both changes, made through animator() inside the group, share its duration, its timing
    // function and one completion.
    world.context.runAnimationGroup(
        [&](Transaction& group) {
            group.duration = 0.24;
            group.timingFunction = TimingFunction::widget();
            w->animator().setFrame({100, 0, 34, 48});
            content->animator().setAlpha(0);
        },
        [&] { done = true; });
    EXPECT_EQ(w->frame(), Rect(100, 0, 34, 48)); // the model is the target at once
    // onMoved has already fired once, as the model changed.
    EXPECT_EQ(moved, 1);
    world.advance(0.12);
    // 0.12 s is half of 0.24 s, so the progress is the widget curve at 0.5, about 0.952 by the
    // timing tests. That puts x near 95.2 and the opacity near 0.048.
    const double p = TimingFunction::widget().valueAt(0.5);
    EXPECT_NEAR(w->presentationFrame().origin.x, 100 * p, 1e-9);
    EXPECT_NEAR(content->layer().presentation().opacity, 1 - p, 1e-9);
    EXPECT_FALSE(done);
    // The second 0.12 s ends the group, which runs the completion and leaves the presentation
    // equal to the model.
    world.advance(0.12);
    EXPECT_TRUE(done);
    EXPECT_EQ(w->presentationFrame(), w->frame());
    EXPECT_FALSE(w->isAnimating());
}

TEST_F(WindowTest, OutsideAGroupAnimatorChangesApplyAtOnce) {
    auto w = window("w", {0, 0, 10, 10});
    // Outside a group, the animator's change shows in the presentation at once.
    w->animator().setAlpha(0.5);
    EXPECT_EQ(w->presentationAlpha(), 0.5);
    // View-backing layers do not animate by themselves.
    auto view = View::make(world.context, {0, 0, 10, 10});
    view->setAlpha(0.3);
    view->setFrame({5, 5, 20, 20});
    // Changing a view's alpha and frame adds no animations to its layer, and the layer's frame
    // matches at once.
    EXPECT_TRUE(view->layer().animationKeys().empty());
    EXPECT_EQ(view->layer().frame(), Rect(5, 5, 20, 20));
}

TEST_F(WindowTest, MouseDownDragUpGoToTheViewThatGotTheDown) {
    auto w = window("w", {100, 100, 200, 100});
    auto button = RecordingView::make(world.context, {10, 10, 50, 50});
    w->contentView()->addSubview(button);
    w->orderFront();
    // The window sits at (100, 100) and the view at (10, 10) inside it, so the down at (120, 120)
    // is (10, 10) in the view.
    server.postEvent(mouse(InputEventType::leftMouseDown, {120, 120}));
    server.postEvent(mouse(InputEventType::leftMouseDragged, {400, 400})); // outside: still ours
    // The drag and the up both go to the view that took the down, logged at (290, 290) in its
    // coordinates.
    server.postEvent(mouse(InputEventType::leftMouseUp, {400, 400}));
    server.postEvent(mouse(InputEventType::rightMouseDown, {115, 115}));
    server.postEvent(mouse(InputEventType::rightMouseUp, {115, 115}));
    // The began phase is logged by its integer value, 1.
    InputEvent scroll = mouse(InputEventType::scrollWheel, {130, 130});
    scroll.phase = platform::ScrollPhase::began;
    server.postEvent(scroll);
    EXPECT_EQ(button->log, (std::vector<std::string>{"down 10,10", "drag 290,290", "up 290,290", "right 5,5", "scroll 1"}));
    // The server keeps the last event's location and, after both ups, reports no pressed buttons.
    EXPECT_EQ(server.mouseLocation(), (Point{130, 130}));
    EXPECT_EQ(server.pressedMouseButtons(), 0u);
}

TEST_F(WindowTest, TrackingLoopTakesDragsUntilMouseUp) {
    auto w = window("w", {0, 0, 100, 100});
    auto view = RecordingView::make(world.context, {0, 0, 100, 100});
    view->trackOnDown = true;
    w->setContentView(view);
    w->orderFront();
    server.postEvent(mouse(InputEventType::leftMouseDown, {10, 10}));
    // The held left button shows as 1 in the pressed mask.
    EXPECT_EQ(server.pressedMouseButtons(), 1u);
    server.postEvent(mouse(InputEventType::leftMouseDragged, {12, 10}));
    server.postEvent(mouse(InputEventType::leftMouseUp, {14, 10}));
    server.postEvent(mouse(InputEventType::leftMouseDown, {20, 20}));
    // The drag and the up reach only the tracking handler, not mouseDragged or mouseUp. Once the
    // up ends the loop, the next down reaches mouseDown again.
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10", "track-drag 12,10", "track-up 14,10", "down 20,20"}));
}

TEST_F(WindowTest, HitTestingSkipsHiddenViewsAndMouseIgnoringWindows) {
    auto back = window("back", {0, 0, 100, 100});
    auto front = window("front", {0, 0, 100, 100});
    auto backView = RecordingView::make(world.context, {0, 0, 100, 100});
    back->setContentView(backView);
    auto frontView = RecordingView::make(world.context, {0, 0, 100, 100});
    front->setContentView(frontView);
    auto hidden = RecordingView::make(world.context, {0, 0, 50, 50});
    frontView->addSubview(hidden);
    hidden->setHidden(true);
    back->orderFront();
    front->orderFront();
    // The down and the up land on the hidden subview's area but go to its visible parent.
    server.postEvent(mouse(InputEventType::leftMouseDown, {10, 10}));
    server.postEvent(mouse(InputEventType::leftMouseUp, {10, 10}));
    EXPECT_EQ(frontView->log.size(), 2u);
    EXPECT_TRUE(hidden->log.empty());
    // A window that ignores mouse events lets the next down fall through to the window behind it.
    front->setIgnoresMouseEvents(true);
    server.postEvent(mouse(InputEventType::leftMouseDown, {10, 10}));
    EXPECT_EQ(backView->log, std::vector<std::string>{"down 10,10"});
    // No window covers (500, 500).
    EXPECT_EQ(server.windowAt({500, 500}), nullptr);
}

TEST_F(WindowTest, TrackingAreasReportEnterMoveAndExit) {
    auto w = window("w", {100, 100, 100, 100});
    auto view = RecordingView::make(world.context, {20, 20, 40, 40});
    w->contentView()->addSubview(view);
    // The area is the view's own bounds, which run from (120, 120) to (160, 160) on screen.
    view->addTrackingArea(view->bounds(), tracking::kMouseEnteredAndExited | tracking::kMouseMoved | tracking::kActiveAlways);
    w->orderFront();
    for (Point p : {Point{110, 110}, Point{130, 130}, Point{135, 131}, Point{170, 170}}) {
        server.postEvent(mouse(InputEventType::mouseMoved, p));
    }
    // (110, 110) is outside the area and logs nothing. The first move inside logs only the enter,
    // later moves inside log moves, and leaving logs the exit at the point where the pointer left.
    EXPECT_EQ(view->log, (std::vector<std::string>{"enter 10,10", "moved 15,11", "exit 50,50"}));
}

TEST_F(WindowTest, MonitorsSeeEventsOfOtherApplicationsOrFilterOurs) {
    auto w = window("w", {0, 0, 100, 100});
    auto view = RecordingView::make(world.context, {0, 0, 100, 100});
    w->setContentView(view);
    w->orderFront();
    std::vector<std::string> seen;
    // The global monitor's mask takes mouse events, but here it sees only those at x = 500, which
    // lie outside our window.
    server.monitors().addGlobalMonitor(mouseEventMask(), [&](const InputEvent& e) {
        seen.push_back("global " + std::to_string(static_cast<int>(e.location.x)));
    });
    const auto local = server.monitors().addLocalMonitor(platform::eventMaskBit(InputEventType::leftMouseDown),
                                                         [&](const InputEvent& e) -> std::optional<InputEvent> {
                                                             seen.push_back("local " + std::to_string(static_cast<int>(e.location.x)));
                                                             // Returning the event passes it on to the window,
                                                             // and returning nullopt swallows it. Its mask holds
                                                             // left downs alone.
                                                             return e.location.x < 50 ? std::optional<InputEvent>(e) : std::nullopt;
                                                         });
    server.postEvent(mouse(InputEventType::leftMouseDown, {500, 10})); // another application's
    server.postEvent(mouse(InputEventType::leftMouseUp, {500, 10}));
    server.postEvent(mouse(InputEventType::leftMouseDown, {10, 10}));  // ours, passed on
    server.postEvent(mouse(InputEventType::leftMouseUp, {10, 10}));
    server.postEvent(mouse(InputEventType::leftMouseDown, {60, 10}));  // ours, swallowed
    // The monitor is removed before the last up, so no monitor sees that up, and the view does not
    // log it either.
    server.monitors().removeMonitor(local);
    server.postEvent(mouse(InputEventType::leftMouseUp, {60, 10}));
    // Events inside our window do not reach the global monitor. The up at 10 skips the local
    // monitor because that monitor's mask holds only left downs.
    EXPECT_EQ(seen, (std::vector<std::string>{"global 500", "global 500", "local 10", "local 60"}));
    EXPECT_EQ(view->log, (std::vector<std::string>{"down 10,10", "up 10,10"}));
}

TEST_F(WindowTest, NonActivatingPanelsBecomeKeyOnlyWhenAllowedAndNeeded) {
    struct Case {
        WindowStyle style;
        bool clickField;
        bool key;
    };
    // Each case builds a fresh panel with a text field in its top-left 50 points. A click at (10,
    // 10) hits the field, and a click at (80, 80) hits only the content view.
    const Case cases[] = {
        {{true, false, true}, true, false},  // cannot become key: never takes focus
        {{true, true, true}, false, false},  // only if needed: a plain view does not need it
        {{true, true, true}, true, true},    // a text field needs it
        {{true, true, false}, false, true},  // may always become key
    };
    for (const Case& c : cases) {
        auto w = Window::make(server, {0, 0, 100, 100}, c.style);
        auto field = TextField::make(world.context, {0, 0, 50, 50});
        w->contentView()->addSubview(field);
        w->orderFront();
        EXPECT_FALSE(w->isKey()); // showing never takes focus
        const Point at = c.clickField ? Point{10, 10} : Point{80, 80};
        server.postEvent(mouse(InputEventType::leftMouseDown, at));
        server.postEvent(mouse(InputEventType::leftMouseUp, at));
        // Whether the click makes the panel key depends on its style and on whether the clicked
        // view needs key focus.
        EXPECT_EQ(w->isKey(), c.key) << c.style.canBecomeKey << c.style.becomesKeyOnlyIfNeeded << c.clickField;
        w->orderOut();
        // Ordering the panel out leaves no key window for the next case.
        EXPECT_EQ(server.keyWindow(), nullptr);
    }
}

TEST_F(WindowTest, KeyEventsReachTheKeyWindowsFieldThroughLocalMonitors) {
    auto w = Window::make(server, {0, 0, 200, 40}, {true, true, true});
    auto field = TextField::make(world.context, {0, 0, 200, 40});
    field->setPlaceholder("Tell us more");
    w->contentView()->addSubview(field);
    w->orderFront();
    InputEvent key;
    key.type = InputEventType::keyDown;
    key.characters = "a";
    int globals = 0;
    server.monitors().addGlobalMonitor(platform::eventMaskBit(InputEventType::keyDown), [&](const InputEvent&) { ++globals; });
    // With no key window the key counts as another application's, so only the global monitor sees
    // it and the field stays empty.
    server.postEvent(key); // no key window: another application's key
    EXPECT_EQ(globals, 1);
    EXPECT_TRUE(field->showsPlaceholder());
    // Clicking the field makes the window key, so the following keys go to the field.
    server.postEvent(mouse(InputEventType::leftMouseDown, {10, 10}));
    server.postEvent(mouse(InputEventType::leftMouseUp, {10, 10}));
    for (const char* c : {"h", "i", "!"}) {
        key.characters = c;
        server.postEvent(key);
    }
    key.characters.clear();
    key.keyCode = 51; // delete
    // The delete removes the last character, turning "hi!" into "hi".
    server.postEvent(key);
    EXPECT_EQ(field->stringValue(), "hi");
    // The field's text layer shows the same text as its value.
    EXPECT_EQ(field->textLayer().model().text, "hi");
    // Keys handled by our key window do not reach the global monitor, so its count stays at 1.
    EXPECT_EQ(globals, 1);
}

} // namespace
} // namespace quenbry::ui
