// The idle and recording views: clicks, drags, hover gates and loaders.
#include "PanelTestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenbry::widget {
namespace {

using platform::InputEventType;
using testing::PanelTestWorld;

// Makes the panel on construction. centre() is the midpoint of the panel frame in screen
// coordinates, and channels() lists sent command channels in order.
struct ViewWorld : PanelTestWorld {
    ViewWorld() { make(); }
    ui::Point centre() const { return {frame().midX(), frame().midY()}; }
    RecordingStateView& rec() { return panel->recordingView(); }
    std::vector<std::string> channels() const {
        std::vector<std::string> out;
        for (const auto& c : commands) {
            out.push_back(c.first);
        }
        return out;
    }
};

// A 2-point diagonal move (about 2.83 points) still counts as a click, while a 3-point vertical
// move starts a drag, so the threshold lies between the two. While pressed the chip is scaled to
// 0.94.
TEST(IdleViewTest, AClickSendsToggleAndAPressThatMovesThreePointsBecomesADrag) {
    ViewWorld w;
    const ui::Point c = w.centre();
    w.post(InputEventType::leftMouseDown, c);
    EXPECT_NEAR(w.panel->idleView().layer().model().transform.a, 0.94, 1e-9); // pressed
    w.post(InputEventType::leftMouseDragged, {c.x + 2, c.y + 2});             // 2.83 points: still a press
    w.post(InputEventType::leftMouseUp, {c.x + 2, c.y + 2});
    EXPECT_THAT(w.channels(), ::testing::ElementsAre("widget-bridge:toggle-recording"));

    w.commands.clear();
    const ui::Rect before = w.frame();
    w.post(InputEventType::leftMouseDown, c);
    w.post(InputEventType::leftMouseDragged, {c.x, c.y - 3});
    EXPECT_TRUE(w.panel->isDraggingWidget());
    EXPECT_NEAR(w.panel->idleView().layer().model().transform.a, 1.0, 1e-9); // shrink released
    // During the drag the frame follows the pointer: a pointer offset of (-100, -50) from the
    // press moves the origin by the same amount, and the release sends no command.
    w.post(InputEventType::leftMouseDragged, {c.x - 100, c.y - 50});
    w.post(InputEventType::leftMouseUp, {c.x - 100, c.y - 50});
    EXPECT_FALSE(w.panel->isDraggingWidget());
    EXPECT_TRUE(w.commands.empty());
    EXPECT_EQ(w.frame().origin, (ui::Point{before.minX() - 100, before.minY() - 50}));
}

// The up event arrives 40 points below the press with no drag events in between, and no toggle
// command is sent.
TEST(IdleViewTest, APressThatEndsOutsideTheChipDoesNotStart) {
    ViewWorld w;
    const ui::Point c = w.centre();
    w.post(InputEventType::leftMouseDown, c);
    // The widget moves with the drag, so end outside by releasing after the
    // tracking loop saw a far-away up without drag events.
    w.post(InputEventType::leftMouseUp, {c.x - 2, c.y + 40});
    EXPECT_TRUE(w.commands.empty());
}

// Exits fire only after a short delay, so a quick return cancels them, and the drag-end reset
// blocks entries until the pointer has left once or 0.35 s have passed.
TEST(IdleViewTest, HoverExitIsDeferredAndTheDragEndGateBlocksReentry) {
    ViewWorld w;
    int enters = 0, exits = 0;
    w.panel->idleView().onHoverEnter = [&] { ++enters; };
    w.panel->idleView().onHoverExit = [&] { ++exits; };
    const ui::Point c = w.centre();
    w.movePointer(c);
    EXPECT_EQ(enters, 1);
    // Leaving and coming back within 0.04 s: no exit.
    w.movePointer({c.x - 200, c.y});
    w.advance(0.02);
    w.movePointer(c);
    w.advance(0.1);
    EXPECT_EQ(exits, 0);
    // The return within 0.02 s still counts as a new entry, so enters reaches 2 while exits stays
    // at 0.
    EXPECT_EQ(enters, 2);
    w.movePointer({c.x - 200, c.y});
    // Staying away for 0.05 s is long enough for the deferred exit to fire.
    w.advance(0.05);
    EXPECT_EQ(exits, 1);
    // After a drag ends, an entry is ignored until the pointer has left once
    // or 0.35 s have passed.
    w.panel->idleView().resetHoverStateForDragEnd();
    w.movePointer(c);
    EXPECT_EQ(enters, 2); // ignored
    w.movePointer({c.x - 200, c.y}); // leaving clears the gate
    w.movePointer(c);
    EXPECT_EQ(enters, 3);
    w.movePointer({c.x - 200, c.y});
    w.advance(0.05);
    w.panel->idleView().resetHoverStateForDragEnd();
    w.advance(0.35);
    w.movePointer(c);
    EXPECT_EQ(enters, 4);
}

TEST(RecordingViewTest, WhichLoaderShows) {
    // Loading is set before connecting in each row; delayOver means 0.3 s have passed after
    // connecting was set.
    struct Row {
        bool connecting;
        bool delayOver;
        bool loading;
        RecordingLoader shown;
    };
    // Once the connecting delay is over, the connecting loader wins even while loading. Before it,
    // or when not connecting, the loading loader shows only while loading, and otherwise no loader
    // shows.
    const Row rows[] = {
        {true, true, false, RecordingLoader::connecting}, {true, true, true, RecordingLoader::connecting},
        {true, false, true, RecordingLoader::loading},    {true, false, false, RecordingLoader::none},
        {false, true, true, RecordingLoader::loading},    {false, true, false, RecordingLoader::none},
    };
    for (const auto& row : rows) {
        ViewWorld w;
        w.rec().setLoading(row.loading);
        w.rec().setConnecting(row.connecting);
        if (row.delayOver) {
            w.advance(0.3);
        }
        EXPECT_EQ(w.rec().shownLoader(), row.shown) << row.connecting << row.delayOver << row.loading;
    }
}

TEST(RecordingViewTest, ConnectingDotsAppearOnlyAfterThreeTenthsOfASecond) {
    ViewWorld w;
    // Connecting cleared after 0.2 s, before the 0.3 s delay, leaves the dots hidden and no show
    // still pending.
    w.rec().setConnecting(true);
    w.advance(0.2);
    w.rec().setConnecting(false);
    w.advance(1);
    EXPECT_TRUE(w.rec().connectingDots().isHidden());
    EXPECT_FALSE(w.rec().hasPendingSpinnerShow());

    w.rec().setConnecting(true);
    w.advance(0.3);
    EXPECT_FALSE(w.rec().connectingDots().isHidden());
    EXPECT_TRUE(w.rec().connectingDots().isAnimating());
    // 0.15 s after the dots appear, the cross-fade is complete: dots fully opaque and waveform
    // fully transparent. Clearing connecting brings the waveform back within 0.2 s.
    w.advance(0.15);
    EXPECT_DOUBLE_EQ(w.rec().connectingDots().layer().presentation().opacity, 1);
    EXPECT_DOUBLE_EQ(w.rec().liveWaveform().layer().presentation().opacity, 0);
    w.rec().setConnecting(false);
    w.advance(0.2);
    EXPECT_FALSE(w.rec().connectingDots().isAnimating());
    EXPECT_DOUBLE_EQ(w.rec().liveWaveform().layer().presentation().opacity, 1);
}

TEST(RecordingViewTest, HoverShowsTheStopGlyphButNotWhileLoading) {
    ViewWorld w;
    std::vector<std::optional<TooltipTarget>> targets;
    w.rec().onTooltipTargetChange = [&](std::optional<TooltipTarget> t) { targets.push_back(t); };
    // Hovering fades the stop glyph in at full scale over 0.15 s while the waveform fades out, and
    // reports the stop tooltip target.
    w.rec().setHovered(true);
    w.advance(0.15);
    EXPECT_DOUBLE_EQ(w.rec().stopImageView().layer().presentation().opacity, 1);
    EXPECT_NEAR(w.rec().stopImageView().layer().presentation().transform.a, 1, 1e-9);
    EXPECT_DOUBLE_EQ(w.rec().liveWaveform().layer().presentation().opacity, 0);
    w.rec().setHovered(false);
    w.advance(0.15);
    EXPECT_TRUE(w.rec().stopImageView().isHidden());
    // After the hover ends, the glyph is hidden with a model scale of 0.85 and tx of 6.5 x 0.15 =
    // 0.975. The tooltip target goes back to none.
    EXPECT_NEAR(w.rec().stopImageView().layer().model().transform.a, 0.85, 1e-9);
    EXPECT_NEAR(w.rec().stopImageView().layer().model().transform.tx, 6.5 * 0.15, 1e-9); // about its centre
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0], TooltipTarget::stop);
    EXPECT_EQ(targets[1], std::nullopt);

    targets.clear();
    // While loading, hovering leaves the glyph transparent and reports no tooltip target change.
    w.rec().setLoading(true);
    targets.clear();
    w.rec().setHovered(true);
    w.advance(0.15);
    EXPECT_DOUBLE_EQ(w.rec().stopImageView().layer().presentation().opacity, 0);
    EXPECT_TRUE(targets.empty());
}

TEST(RecordingViewTest, AClickStopsExceptWhileLoading) {
    ViewWorld w;
    // Puts the panel in the recording phase and waits 0.5 s so the recording view is the one
    // receiving clicks.
    w.shell(BridgePhase::recording);
    w.advance(0.5);
    const ui::Point c = w.centre();
    // A full click while loading sends nothing.
    w.rec().setLoading(true);
    w.post(InputEventType::leftMouseDown, c);
    w.post(InputEventType::leftMouseUp, c);
    EXPECT_TRUE(w.channels().empty());
    w.rec().setLoading(false);
    w.rec().setConnecting(true); // a click while connecting still stops
    w.post(InputEventType::leftMouseDown, c);
    w.post(InputEventType::leftMouseUp, c);
    EXPECT_THAT(w.channels(), ::testing::ElementsAre("widget-bridge:stop-recording"));
}

// By default the pill uses the everyday accent with its ring shown; a shell state in pro mode sets
// the static accent flag and recolours the button, surface, waveform and glyph while hiding the
// ring.
TEST(RecordingViewTest, AccentModeRecoloursThePill) {
    ViewWorld w;
    EXPECT_EQ(w.rec().innerButton().layer().model().backgroundColor, WidgetStyle::everydayAccent());
    EXPECT_FALSE(w.rec().surfaceRing().ringLayer()->model().hidden);
    BridgeShellState s;
    s.widgetMode = WidgetMode::pro;
    w.panel->applyShellState(s);
    EXPECT_TRUE(WidgetStyle::isProAccent);
    EXPECT_EQ(w.rec().innerButton().layer().model().backgroundColor, WidgetStyle::proAccent());
    EXPECT_EQ(w.rec().pillSurface().layer().model().backgroundColor, WidgetStyle::proSurfaceFill());
    EXPECT_TRUE(w.rec().surfaceRing().ringLayer()->model().hidden);
    EXPECT_EQ(w.rec().liveWaveform().barColor(), WidgetStyle::proInnerIconFill());
    EXPECT_EQ(w.rec().stopImageView().layer().model().backgroundColor, WidgetStyle::proInnerIconFill());
    // The flag is static, so it is set back here to keep later tests on the everyday accent.
    WidgetStyle::isProAccent = false;
}

} // namespace
} // namespace quenbry::widget
