/*
 * Drives the simulated desktop's screens and windows sections through JSON. It covers fixtures
 * that replace the display list and pointer, the state they report back, the commands that post
 * pointer events, and the errors for malformed input. The fixture builds a manual clock, a main
 * loop and a desktop, and adds the screens and windows sections in that order. It takes the window
 * server from the screens section, so the server, its monitors and the windows report all belong
 * to one desktop.
 */
#include "ClickCounter.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimScreens.h"
#include "quenbry/platform/sim/SimWindows.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/Window.h"

#include <gtest/gtest.h>

namespace quenbry::platform::sim {
namespace {

class SimScreensTest : public ::testing::Test {
protected:
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    // Members initialise in declaration order. The loop therefore exists before the desktop, and
    // the screens section exists before the server reference taken from it.
    SimScreens& screens = desktop.add(std::make_unique<SimScreens>(loop));
    SimWindows& windows = desktop.add(std::make_unique<SimWindows>(desktop));
    ui::WindowServer& server = screens.windowServer();

    // Parses one request line and returns the desktop's JSON reply, which holds either results or
    // an error message.
    Json run(const std::string& line) { return desktop.handle(Json::parse(line)); }
};

TEST_F(SimScreensTest, StandardDisplayUntilAFixtureSaysOtherwise) {
    // Before any fixture there is one standard display with a visible frame of 1440×875.
    ASSERT_EQ(server.screens().size(), 1u);
    EXPECT_EQ(server.screens()[0].visibleFrame, ui::Rect(0, 0, 1440, 875));
    desktop.loadFixture(Json::parse(R"({"screens": {
        "displays": [{"frame": [0, 0, 1512, 982], "visibleFrame": [0, 0, 1512, 944], "displayId": 7, "backingScale": 2, "name": "Laptop"},
                     {"frame": [1512, 0, 2560, 1440], "backingScale": 1}],
        "pointer": [700, 500]}})"));
    ASSERT_EQ(server.screens().size(), 2u);
    EXPECT_EQ(server.screens()[1].visibleFrame, ui::Rect(1512, 0, 2560, 1440)); // defaults to the frame
    // The first listed display, with id 7, is the main screen.
    EXPECT_EQ(server.mainScreen()->displayId, 7u);
    EXPECT_EQ(server.mouseLocation(), (ui::Point{700, 500}));
    // The state loads back as the same world.
    const Json state = desktop.state()["screens"];
    desktop.loadFixture(Json{{"screens", state}});
    EXPECT_EQ(desktop.state()["screens"], state);
}

TEST_F(SimScreensTest, BadSectionsNameTheValueAndChangeNothing) {
    struct Case {
        const char* fixture;
        const char* error;
    };
    // Each error names a JSON pointer path to the bad value, for example /screens/displays/0/frame
    // for the first display's frame. An unknown key such as cursor is itself an error.
    const Case cases[] = {
        {R"({"screens": {"displays": [{"frame": [0, 0, 10]}]}})", "/screens/displays/0/frame: expected 4 numbers"},
        {R"({"screens": {"displays": [{"visibleFrame": [0, 0, 1, 1]}]}})", "/screens/displays/0/frame: missing"},
        {R"({"screens": {"displays": [{"frame": [0, 0, 1, 1], "backingScale": 0}]}})", "/screens/displays/0/backingScale: must be positive"},
        {R"({"screens": {"pointer": [1, "2"]}})", "/screens/pointer/1: expected a number, got string"},
        {R"({"screens": {"cursor": [1, 2]}})", "/screens/cursor"},
    };
    for (const Case& c : cases) {
        try {
            // Loading must throw SimError; reaching the next line means the bad fixture was
            // accepted.
            desktop.loadFixture(Json::parse(c.fixture));
            ADD_FAILURE() << c.fixture;
        } catch (const SimError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
        // A rejected fixture leaves the displays at the standard set, even when part of the
        // section was valid.
        EXPECT_EQ(server.screens(), SimScreens::standardDisplays());
    }
}

TEST_F(SimScreensTest, PointerCommandsReachWindowsAndMonitors) {
    auto window = ui::Window::make(server, {100, 100, 200, 100});
    window->setName("widget");
    auto view = test::ClickCounter::make(screens.context(), {});
    window->setContentView(view);
    window->orderFront();
    int globalMoves = 0;
    server.monitors().addGlobalMonitor(platform::eventMaskBit(InputEventType::mouseMoved), [&](const InputEvent&) { ++globalMoves; });

    // (10, 10) is outside the only window, so the reply names no window and the global mouse-moved
    // monitor sees the move.
    Json reply = run(R"({"op": "move-pointer", "x": 10, "y": 10})");
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["window"], nullptr);
    EXPECT_EQ(globalMoves, 1);
    reply = run(R"({"op": "click", "x": 150, "y": 120})");
    EXPECT_EQ(reply["window"], "widget");
    EXPECT_EQ(view->downs, 1);
    EXPECT_EQ(view->ups, 1);
    // The click lands 50 and 20 points inside the window at (100, 100), and the view records that
    // local point.
    EXPECT_EQ(view->last, (ui::Point{50, 20}));
    // Counts must lie from 1 to 100. The largest 32-bit int gets the same bound message as 101,
    // and no rejected request clicks.
    const std::pair<const char*, const char*> badCounts[] = {
        {R"({"op": "click", "count": 2147483647})", "/count: must be at most 100"},
        {R"({"op": "click", "count": 101})", "/count: must be at most 100"},
        {R"({"op": "click", "count": 0})", "/count: must be at least 1"},
    };
    for (const auto& [request, error] : badCounts) {
        EXPECT_EQ(run(request)["error"], error) << request;
    }
    EXPECT_EQ(view->downs, 1);
    // A count of 100 clicks 100 times, which takes the downs from 1 to 101.
    EXPECT_EQ(run(R"({"op": "click", "x": 150, "y": 120, "count": 100})")["ok"], true);
    EXPECT_EQ(view->downs, 101);
    // With no coordinates the press happens at the current pointer, and the reply reports buttons
    // as 1.
    reply = run(R"({"op": "mouse-down"})"); // at the pointer
    EXPECT_EQ(reply["buttons"], 1);
    // Only left and right buttons are accepted, coordinates must come in pairs, and the scroll
    // phase must be a known name.
    EXPECT_EQ(run(R"({"op": "mouse-up", "button": "middle"})")["error"], "/button: expected \"left\" or \"right\", got \"middle\"");
    EXPECT_EQ(run(R"({"op": "move-pointer", "x": 1})")["error"], "/y: missing (give both coordinates or neither)");
    EXPECT_EQ(run(R"({"op": "scroll", "deltaY": 5, "phase": "sideways"})")["error"], "/phase: unknown phase \"sideways\"");
}

TEST_F(SimScreensTest, WindowsStateListsFrontToBackThenHidden) {
    auto widget = ui::Window::make(server, {10, 10, 34, 48});
    widget->setName("widget");
    widget->setLevel(ui::level::kStatus);
    auto tooltip = ui::Window::make(server, {50, 20, 80, 22});
    tooltip->setName("tooltip");
    tooltip->setIgnoresMouseEvents(true);
    auto dialog = ui::Window::make(server, {300, 300, 320, 200});
    dialog->setName("dialog");
    // Only the widget is ordered front. The tooltip becomes visible as its child, and the dialog
    // is never shown.
    widget->orderFront();
    widget->addChildWindow(tooltip, ui::Window::Ordering::above);
    tooltip->setAlpha(0.5);
    const Json state = desktop.state()["windows"];
    // Visible windows come first from front to back, then hidden ones. The tooltip child sits
    // above the widget, the widget's status level is reported as 25, and the dialog comes last.
    ASSERT_EQ(state.size(), 3u);
    // The child keeps its own level 0 even though it stacks above a level-25 parent.
    EXPECT_EQ(state[0], Json::parse(R"({"name": "tooltip", "frame": [50, 20, 80, 22], "level": 0, "alpha": 0.5,
        "visible": true, "key": false, "ignoresMouse": true, "parent": "widget"})"));
    EXPECT_EQ(state[1]["name"], "widget");
    EXPECT_EQ(state[1]["level"], 25);
    EXPECT_EQ(state[2]["name"], "dialog");
    EXPECT_EQ(state[2]["visible"], false);
    // The windows command returns the same list as the state section.
    EXPECT_EQ(run(R"({"op": "windows"})")["windows"], state);
    // A state loads back (the section is the program's, so nothing changes).
    desktop.loadFixture(Json{{"windows", state}});
    EXPECT_EQ(desktop.state()["windows"], state);
}

} // namespace
} // namespace quenbry::platform::sim
