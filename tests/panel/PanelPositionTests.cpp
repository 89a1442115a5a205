// Saved positions, clamping, docking, dragging and following the pointer.
#include "Panel/WidgetScreenGeometry.h"

#include "PanelTestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenbry::widget {
namespace {

using platform::InputEventType;
using testing::mainDisplay;
using testing::PanelTestWorld;
using testing::rightDisplay;

// Logged only when the saved point lies on no display; a stale identifier alone does not trigger
// it.
const std::string kUnavailable = "[WidgetPanel] saved widget screen unavailable, falling back to current display";

// Seeds the settings store at "/settings" with a saved origin and display identifier before the
// panel is made, then runs what load returns.
void saved(PanelTestWorld& w, double x, std::int64_t id, double y) {
    w.settings.load({{"quenbry.widget.originX", x}, {"quenbry.widget.screenID", id}, {"quenbry.widget.originY", y}},
                    "/settings")();
}

TEST(PanelPositionTest, FirstLaunchDocksRightAndCentredAndSavesThePosition) {
    PanelTestWorld w;
    w.make();
    EXPECT_EQ(w.frame(), (ui::Rect{1406, 413.5, 34, 48}));
    // The first computed position is written back straight away, with display identifier 1 for the
    // main display.
    EXPECT_EQ(w.settings.state(), (platform::sim::Json{{"quenbry.widget.originX", 1406.0},
                                                       {"quenbry.widget.screenID", 1},
                                                       {"quenbry.widget.originY", 413.5}}));
}

TEST(PanelPositionTest, RestoresTheSavedPositionOnItsDisplay) {
    PanelTestWorld w({mainDisplay(), rightDisplay()});
    saved(w, 2000, 2, 300);
    w.make();
    EXPECT_EQ(w.frame().origin, (ui::Point{2000, 300}));
    // The home screen is the one whose identifier was saved, not merely the one under the point.
    EXPECT_EQ(w.panel->homeScreenFrame(), rightDisplay().frame);
    EXPECT_EQ(w.countLogs(kUnavailable), 0);
}

TEST(PanelPositionTest, ASavedDisplayThatIsGoneFallsBackToTheDisplayUnderThePoint) {
    // The identifier matches nothing but the point lies on the main display:
    // that display, no log line.
    PanelTestWorld w;
    saved(w, 500, 9, 200);
    w.make();
    EXPECT_EQ(w.frame().origin, (ui::Point{500, 200}));
    EXPECT_EQ(w.countLogs(kUnavailable), 0);
    // The point lies on no display (the right display was unplugged): the
    // log line, the nearest display, clamped into it.
    PanelTestWorld gone;
    saved(gone, 2000, 2, 300);
    gone.make();
    EXPECT_EQ(gone.countLogs(kUnavailable), 1);
    // The nearest display is the main one; x is clamped to 1440 - 34 = 1406 while y = 300 already
    // fits.
    EXPECT_EQ(gone.frame().origin, (ui::Point{1406, 300}));
    EXPECT_EQ(gone.settings.integer("quenbry.widget.screenID"), 1); // re-saved on the new display
}

TEST(PanelPositionTest, NoDisplayAtAllLogsAndLeavesTheWindowAlone) {
    PanelTestWorld w(std::vector<ui::Screen>{});
    w.make();
    EXPECT_EQ(w.countLogs("[WidgetPanel] failed to resolve a screen for widget positioning"), 1);
    // Nothing is saved when no screen could be resolved.
    EXPECT_EQ(w.settings.state(), platform::sim::Json::object());
}

TEST(PanelPositionTest, ClampingAndScreenChoice) {
    const ui::Rect area{0, 0, 100, 50};
    // x = -10 rises to 0; y = 60 is lowered to the largest fitting value, 50 - 48 = 2.
    EXPECT_EQ(clampOriginInto({-10, 60}, {34, 48}, area), (ui::Point{0, 2}));
    // A box wider or taller than the area is placed at area max minus its size: 100 - 200 = -100
    // and 50 - 80 = -30.
    EXPECT_EQ(clampOriginInto({0, 0}, {200, 80}, area), (ui::Point{-100, -30})); // larger: sticks to the maximum side
    const std::vector<ui::Screen> screens{mainDisplay(), rightDisplay()};
    EXPECT_EQ(screenForPoint({1500, 10}, screens)->displayId, 2u);
    EXPECT_EQ(screenForPoint({5000, 500}, screens)->displayId, 2u); // nearest centre
    EXPECT_EQ(screenContaining({5000, 500}, screens), std::nullopt);
    EXPECT_EQ(bestScreenForBox({1420, 400}, {34, 48}, screens)->displayId, 1u); // its centre (1437) is on the main display
    // Moving 10 points right puts the box centre at 1447, past the 1440 boundary, so the right
    // display wins.
    EXPECT_EQ(bestScreenForBox({1430, 400}, {34, 48}, screens)->displayId, 2u);
}

TEST(PanelPositionTest, SidePreferencePutsTheToastBesideTheWidget) {
    const ui::Rect visible{0, 0, 1440, 875};
    // Near the right edge: left of the widget.
    EXPECT_EQ(sidePreferenceFrame({1406, 400, 34, 48}, {100, 30}, 8, visible), (ui::Rect{1298, 409, 100, 30}));
    // Near the left edge: right of it.
    EXPECT_EQ(sidePreferenceFrame({0, 400, 34, 48}, {100, 30}, 8, visible), (ui::Rect{42, 409, 100, 30}));
    // Nothing fits (too wide): the least moved candidate.
    const ui::Rect r = sidePreferenceFrame({700, 400, 34, 48}, {1500, 30}, 8, visible);
    // Only the size is checked, since which clamped candidate wins depends on how far each had to
    // move.
    EXPECT_EQ(r.size, (ui::Size{1500, 30}));
}

TEST(PanelPositionTest, DraggingWhileAlwaysVisibleSavesOnEveryMoveAndKeepsThePlacement) {
    PanelTestWorld w;
    auto& p = w.make();
    const ui::Point c{w.frame().midX(), w.frame().midY()};
    w.post(InputEventType::leftMouseDown, c);
    w.post(InputEventType::leftMouseDragged, {c.x - 10, c.y});
    // A 10-point drag from x 1406 saves 1396 on that very move, before any mouse up.
    EXPECT_EQ(w.settings.number("quenbry.widget.originX"), 1396);
    w.post(InputEventType::leftMouseDragged, {c.x - 300, c.y + 100});
    EXPECT_EQ(w.settings.number("quenbry.widget.originX"), 1106);
    EXPECT_EQ(w.settings.number("quenbry.widget.originY"), 513.5);
    // Dragging past the screen's edge keeps the widget inside it.
    w.post(InputEventType::leftMouseDragged, {c.x + 300, c.y});
    // The drag 300 points right would give x 1706, but the frame is clamped back to 1406.
    EXPECT_EQ(w.frame().minX(), 1406);
    w.post(InputEventType::leftMouseUp, {c.x + 300, c.y});
    EXPECT_EQ(p.placement(), WidgetPlacement::right);
    // Outside edge peek a drag sends no command to the host.
    EXPECT_TRUE(w.commands.empty());
}

TEST(PanelPositionTest, EdgePeekDragPastTheMiddleSnapsToTheLeftEdgeAndTellsTheHost) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::edgePeek);
    w.movePointer({1438, 437});
    w.advance(0.3);
    ASSERT_EQ(w.frame().minX(), 1406);
    w.post(InputEventType::leftMouseDown, {1420, 437});
    w.post(InputEventType::leftMouseDragged, {1000, 437});
    const auto& hint = p.edgeDropOverlay();
    ASSERT_TRUE(hint.isShowing());
    EXPECT_EQ(hint.overlayPanel()->frame(), mainDisplay().frame);
    // The drop hint sits one level below the widget so the widget stays on top of it, and it lets
    // mouse events through to the widget.
    EXPECT_EQ(hint.overlayPanel()->level(), ui::level::kStatus - 1);
    EXPECT_TRUE(hint.overlayPanel()->ignoresMouseEvents());
    EXPECT_EQ(p.dragTargetPlacement(), WidgetPlacement::right);
    EXPECT_EQ(hint.zone(WidgetPlacement::right)->model().lineWidth, 2.5);
    // The right drop zone is a 76-point strip along the full 875-point height of the right edge.
    EXPECT_EQ(hint.zone(WidgetPlacement::right)->model().path->bounds(), (ui::Rect{1364, 0, 76, 875}));
    w.post(InputEventType::leftMouseDragged, {500, 437});
    // The pointer at x 500 is past the middle of the 1440-point screen, so the target flips to the
    // left edge.
    EXPECT_EQ(p.dragTargetPlacement(), WidgetPlacement::left);
    EXPECT_EQ(hint.activePlacement(), WidgetPlacement::left);
    EXPECT_EQ(hint.zone(WidgetPlacement::left)->model().strokeColor, WidgetStyle::everydayAccent());
    // The active zone is drawn with a 2.5-point line and the inactive one drops to 1.5.
    EXPECT_EQ(hint.zone(WidgetPlacement::right)->model().lineWidth, 1.5);
    w.post(InputEventType::leftMouseUp, {500, 437});
    EXPECT_FALSE(hint.isShowing());
    EXPECT_FALSE(hint.overlayPanel()->isVisible());
    ASSERT_EQ(w.commands.size(), 1u);
    EXPECT_EQ(w.commands[0].first, "widget-bridge:placement-changed");
    ASSERT_TRUE(w.commands[0].second);
    ASSERT_NE(w.commands[0].second->at("placement").asString(), nullptr);
    EXPECT_EQ(*w.commands[0].second->at("placement").asString(), "left");
    EXPECT_EQ(p.placement(), WidgetPlacement::left);
    w.advance(0.3);
    // Docked left and tucked, the widget sits at 4 - 34 = -30, while the saved origin is the
    // untucked docked x of 0.
    EXPECT_EQ(w.frame().minX(), -30); // docked left, tucked
    EXPECT_EQ(w.settings.number("quenbry.widget.originX"), 0);
}

TEST(PanelPositionTest, ReleasingAnEdgePeekDragOnTheSameEdgeSendsNothingAndRedocks) {
    PanelTestWorld w;
    w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::edgePeek);
    w.movePointer({1438, 437});
    w.advance(0.3);
    w.post(InputEventType::leftMouseDown, {1420, 437});
    w.post(InputEventType::leftMouseDragged, {1100, 300});
    w.post(InputEventType::leftMouseUp, {1100, 300});
    EXPECT_TRUE(w.commands.empty());
    w.advance(0.3);
    EXPECT_EQ(w.frame().minX(), 1436);
    // The vertical drag is kept: the pointer moved from 437 to 300, so y goes from 413.5 to 413.5
    // - 137 = 276.5.
    EXPECT_EQ(w.frame().minY(), 276.5);
}

TEST(PanelPositionTest, TheIdleWidgetFollowsThePointerToAnotherDisplayAfterAPause) {
    PanelTestWorld w({mainDisplay(), rightDisplay()});
    auto& p = w.make();
    // To the other display and back within 0.35 s: nothing moves.
    w.movePointer({2000, 500});
    EXPECT_TRUE(p.hasPendingScreenFollow());
    w.advance(0.2);
    w.movePointer({700, 500});
    // Returning to the home display before the 0.35 s pause cancels the pending follow.
    EXPECT_FALSE(p.hasPendingScreenFollow());
    w.advance(0.5);
    EXPECT_EQ(w.frame().minX(), 1406);
    // Staying there moves it to the same relative height.
    w.movePointer({2000, 500});
    w.advance(0.35);
    EXPECT_EQ(p.homeScreenFrame(), rightDisplay().frame);
    const double rel = (437.5 - 0) / 875;
    // The widget centre was at 437.5 of the 875-point height, half way, so on the 1080-point right
    // display its centre lands at 540.
    EXPECT_DOUBLE_EQ(w.frame().midY(), rel * 1080);
    EXPECT_TRUE(rightDisplay().visibleFrame.contains(w.frame()));
}

TEST(PanelPositionTest, NoFollowingInActiveOnlyModeOrWhileAToastShows) {
    PanelTestWorld w({mainDisplay(), rightDisplay()});
    auto& p = w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::activeOnly);
    w.movePointer({2000, 500});
    w.advance(1);
    EXPECT_FALSE(p.hasPendingScreenFollow());
    // In activeOnly mode no follow is even scheduled, so the home screen stays the main display.
    EXPECT_EQ(p.homeScreenFrame(), mainDisplay().frame);
    w.shell(BridgePhase::idle, WidgetVisibilityMode::alwaysVisible);
    BridgeOverlayPatch toast;
    toast.toast = "hi";
    p.applyOverlayPatch(toast);
    w.movePointer({2100, 500});
    w.advance(1);
    // A showing toast blocks following as well.
    EXPECT_EQ(p.homeScreenFrame(), mainDisplay().frame);
}

TEST(PanelPositionTest, PlacementChangeOutsideEdgePeekKeepsTheWidgetWhereItIs) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::idle, std::nullopt, WidgetPlacement::left);
    EXPECT_EQ(p.placement(), WidgetPlacement::left);
    // Outside edge peek the placement change does not move the window.
    EXPECT_EQ(w.frame().origin, (ui::Point{1406, 413.5}));
    // The anchor is the widget's minX and top edge: 413.5 + 48 = 461.5.
    EXPECT_EQ(p.preferredShellAnchor(), (ui::Point{1406, 461.5}));
    // Mirrored within its own width.
    EXPECT_EQ(p.idleView().mascotImageView().layer().model().transform,
              ui::AffineTransform::mirrorX(p.idleView().mascotImageView().frame().width()));
}

} // namespace
} // namespace quenbry::widget
