// Phase changes, visibility modes, edge peek and toasts of the widget panel.
#include "PanelTestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quenbry::widget {
namespace {

using platform::InputEventType;
using testing::PanelTestWorld;

const std::string kToRecording = "[WidgetPanel] transitioned to recording";
const std::string kToIdle = "[WidgetPanel] transitioned to idle";

// The idle frame {1406, 413.5, 34, 48} is docked right and centred on the main display's 1440 by
// 875 area: x = 1440 - 34 and y = (875 - 48) / 2; level, collection behaviour and non-key state
// are checked together because they keep the chip floating above ordinary windows without taking
// focus.
TEST(PanelPhaseTest, CreationShowsTheIdleChipAtTheDefaultPositionWithoutFocus) {
    PanelTestWorld w;
    auto& p = w.make();
    EXPECT_TRUE(w.visible());
    EXPECT_EQ(w.frame(), (ui::Rect{1406, 413.5, 34, 48}));
    EXPECT_EQ(p.panel().level(), ui::level::kStatus);
    EXPECT_EQ(p.panel().collectionBehavior(), 257u);
    EXPECT_FALSE(p.panel().canBecomeKey());
    EXPECT_FALSE(p.panel().isSharingDisabled());
    ASSERT_NE(p.dropShadow(), nullptr);
    // The shadow companion is the widget frame grown by 28 points on every side, so its casters
    // have room to blur without being clipped.
    EXPECT_EQ(p.dropShadow()->panel().frame(), w.frame().insetBy(-28, -28));
    EXPECT_TRUE(p.dropShadow()->panel().ignoresMouseEvents());
    EXPECT_FALSE(p.shellView().idleSlot().isHidden());
    EXPECT_TRUE(p.shellView().recordingSlot().isHidden());
    // Clicking it never makes a window of ours key.
    w.post(InputEventType::leftMouseDown, {1420, 430});
    w.post(InputEventType::leftMouseUp, {1420, 430});
    // The click lands inside the chip (1420, 430 lies within 1406..1440 by 413.5..461.5), so a key
    // window would show here if the panel could become key.
    EXPECT_EQ(w.server.keyWindow(), nullptr);
}

TEST(PanelPhaseTest, TheShadowCompanionFollowsTheWidgetWithItsTwoCasters) {
    PanelTestWorld w;
    auto& p = w.make();
    auto* shadow = p.dropShadow();
    ASSERT_NE(shadow, nullptr);
    p.panel().setFrameOrigin({100, 200});
    // Origin {100, 200} minus the 28-point margin gives {72, 172}; the size is 34 + 56 by 48 + 56.
    EXPECT_EQ(shadow->panel().frame(), (ui::Rect{72, 172, 90, 104}));
    EXPECT_EQ(shadow->panel().parentWindow(), &p.panel());
    EXPECT_EQ(shadow->panel().childOrdering(), ui::Window::Ordering::below);
    const auto& key = shadow->keyCaster().model();
    // In the shadow panel's own coordinates the key caster sits exactly over the widget, at the
    // 28-point margin with the widget's size.
    EXPECT_EQ(key.frame(), (ui::Rect{28, 28, 34, 48}));
    EXPECT_DOUBLE_EQ(key.shadowOpacity, 0.30);
    EXPECT_EQ(key.shadowOffset, (ui::Size{0, -2}));
    const auto& ambient = shadow->ambientCaster().model();
    // The ambient caster is 4 points larger than the widget on each side, so its softer shadow
    // shows around the key caster's.
    EXPECT_EQ(ambient.frame(), (ui::Rect{24, 24, 42, 56}));
    EXPECT_DOUBLE_EQ(ambient.shadowRadius, 5);
}

TEST(PanelPhaseTest, ScreenSharingExclusionFollowsTheEnvironment) {
    // The cases show the value is trimmed and compared without regard to case, and only true-like
    // words count: " TRUE\n" and "1" hide the panel, "yes" and an unset value do not.
    for (const auto& [value, hidden] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {" TRUE\n", true}, {"1", true}, {"yes", false}, {std::nullopt, false}}) {
        PanelTestWorld w;
        auto& p = w.make(value);
        EXPECT_EQ(p.panel().isSharingDisabled(), hidden) << value.value_or("unset");
        // The shadow companion must follow the same setting, or its shadow would still appear in a
        // shared screen.
        EXPECT_EQ(p.dropShadow()->panel().isSharingDisabled(), hidden);
    }
}

TEST(PanelPhaseTest, RecordingAndBackMoveThroughTheShellWithOneLogLineEach) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::idle);
    EXPECT_EQ(w.countLogs(kToIdle), 0); // same phase: no change
    w.shell(BridgePhase::recording);
    EXPECT_EQ(p.currentPhase(), BridgePhase::recording);
    // Right after the change the logical phase moves at once while the drawn phase stays idle
    // until the 0.24 s transition ends.
    EXPECT_EQ(p.renderedPhase(), BridgePhase::idle);
    EXPECT_TRUE(p.isPhaseTransitioning());
    EXPECT_TRUE(p.recordingView().isConnecting());
    EXPECT_TRUE(p.recordingView().liveWaveform().isActive());
    w.advance(0.24);
    EXPECT_EQ(p.renderedPhase(), BridgePhase::recording);
    EXPECT_FALSE(p.isPhaseTransitioning());
    // The log line is written when the transition finalises, not when the phase is requested.
    EXPECT_EQ(w.countLogs(kToRecording), 1);
    EXPECT_TRUE(p.shellView().idleSlot().isHidden());
    EXPECT_DOUBLE_EQ(p.shellView().recordingSlot().alpha(), 1);
    EXPECT_EQ(w.frame(), (ui::Rect{1406, 413.5, 34, 48})); // same place, same size

    w.shell(BridgePhase::idle);
    w.advance(0.24);
    EXPECT_EQ(w.countLogs(kToIdle), 1);
    EXPECT_FALSE(p.recordingView().isConnecting());
    EXPECT_FALSE(p.recordingView().liveWaveform().isActive());
    EXPECT_FALSE(p.shellView().idleSlot().isHidden());
}

// Each phase change bumps a sequence number; a completion whose number is no longer current is
// dropped, which is why two changes leave the sequence at 2 and no recording log.
TEST(PanelPhaseTest, OnlyTheNewestOfTwoQuickPhaseChangesFinalises) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::recording);
    w.advance(0.1);
    // Back to idle before the recording look was ever fully shown: only the
    // logical phase changed, so the widget settles in idle at once.
    w.shell(BridgePhase::idle);
    EXPECT_EQ(w.countLogs(kToIdle), 1);
    EXPECT_FALSE(p.isPhaseTransitioning());
    w.advance(0.5);
    EXPECT_EQ(w.countLogs(kToRecording), 0); // the older completion did nothing
    EXPECT_EQ(w.countLogs(kToIdle), 1);
    EXPECT_EQ(p.phaseTransitionSequence(), 2);
    EXPECT_FALSE(p.shellView().idleSlot().isHidden());
    EXPECT_TRUE(p.shellView().recordingSlot().isHidden());

    // The same the other way round, once the recording look was shown: the
    // animated return to idle is overtaken and never finalises.
    w.shell(BridgePhase::recording);
    w.advance(0.3);
    EXPECT_EQ(w.countLogs(kToRecording), 1);
    w.shell(BridgePhase::idle);
    // The return to idle counts as a transition here because the recording look had finalised 0.3
    // s earlier.
    EXPECT_TRUE(p.isPhaseTransitioning());
    w.advance(0.05);
    w.shell(BridgePhase::recording);
    // Going back to recording before the idle animation ends settles immediately, since the drawn
    // phase is still recording.
    EXPECT_FALSE(p.isPhaseTransitioning());
    w.advance(0.5);
    EXPECT_EQ(w.countLogs(kToIdle), 1);
    // Both recording finalisations log, one per completed entry, while the overtaken idle return
    // adds nothing.
    EXPECT_EQ(w.countLogs(kToRecording), 2);
    EXPECT_EQ(p.renderedPhase(), BridgePhase::recording);
    EXPECT_TRUE(p.shellView().idleSlot().isHidden());
    EXPECT_FALSE(p.shellView().recordingSlot().isHidden());
}

TEST(PanelPhaseTest, ActiveOnlyShowsTheWidgetOnlyWhileRecording) {
    PanelTestWorld w;
    w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::activeOnly);
    EXPECT_FALSE(w.visible());
    w.shell(BridgePhase::recording);
    EXPECT_TRUE(w.visible());
    w.advance(0.3);
    w.shell(BridgePhase::idle);
    w.advance(0.3);
    // The widget stays visible through the idle transition and only hides once it has finished.
    EXPECT_FALSE(w.visible());
}

TEST(PanelPhaseTest, EdgePeekTucksRevealsOnHoverAndTucksAgain) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::edgePeek);
    w.advance(0.2);
    // Tucked, the 34-point widget leaves 4 points showing: 1440 - 4 = 1436.
    EXPECT_EQ(w.frame().minX(), 1440 - 4); // a 4-point strip stays on screen
    EXPECT_TRUE(w.visible());
    // Hovering the strip slides it out.
    w.movePointer({1438, 437});
    EXPECT_TRUE(p.isEdgePeekRevealed());
    w.advance(0.09);
    // Midway through the slide the presentation frame lies strictly between the tucked and
    // revealed x, proving the move is animated rather than jumped.
    EXPECT_GT(p.panel().presentationFrame().minX(), 1406);
    EXPECT_LT(p.panel().presentationFrame().minX(), 1436);
    w.advance(0.1);
    EXPECT_EQ(w.frame().minX(), 1406);
    EXPECT_TRUE(p.isIdleTooltipRequested());
    // Leaving tucks it again.
    w.movePointer({1000, 437});
    w.advance(0.05);
    EXPECT_FALSE(p.isEdgePeekRevealed());
    EXPECT_FALSE(p.isIdleTooltipRequested());
    w.advance(0.2);
    // After the retract the model frame is back at 1436.
    EXPECT_EQ(w.frame().minX(), 1436);
    // Recording always shows the whole widget.
    w.shell(BridgePhase::recording);
    w.advance(0.3);
    EXPECT_EQ(w.frame().minX(), 1406);
    w.shell(BridgePhase::idle);
    w.advance(0.5);
    EXPECT_EQ(w.frame().minX(), 1436);
}

TEST(PanelPhaseTest, EdgePeekAtAnEdgeSharedWithAnotherDisplayClipsInsteadOfSliding) {
    // With a second display to the right, sliding off the main display's right edge would put the
    // widget on the other display, so the content is shifted inside the window instead.
    PanelTestWorld w({testing::mainDisplay(), testing::rightDisplay()});
    auto& p = w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::edgePeek);
    w.advance(0.3);
    EXPECT_EQ(w.frame().minX(), 1406); // stays docked
    // The content offset of -30 is the widget width minus the 4-point strip, the same amount the
    // slide would have moved.
    EXPECT_EQ(p.contentView().bounds().origin.x, -30);
    // The shadow is faded out while clipped, since the window itself still has its full docked
    // frame.
    EXPECT_EQ(p.dropShadow()->panel().alpha(), 0);
    w.movePointer({1438, 437});
    w.advance(0.3);
    EXPECT_EQ(p.contentView().bounds().origin.x, 0);
    EXPECT_EQ(p.dropShadow()->panel().alpha(), 1);
}

TEST(PanelPhaseTest, AToastRevealsTheTuckedWidgetOnceAndClearingItTucksAgain) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::idle, WidgetVisibilityMode::edgePeek);
    w.advance(0.3);
    BridgeOverlayPatch toast;
    toast.toast = "Copied";
    p.applyOverlayPatch(toast);
    w.advance(0.3);
    EXPECT_EQ(w.frame().minX(), 1406);
    EXPECT_TRUE(p.pendingEdgePeekRetract());
    EXPECT_TRUE(p.isToastChromeActive());
    p.applyOverlayPatch(toast); // the same text again changes nothing
    // Both calls are logged, so the count is 2 even though the second one left the toast
    // unchanged.
    EXPECT_EQ(w.countLogs("[WidgetPanel] applyOverlayPatch: toast=Copied pasteTextLen=nil pastePersist=nil actionLabel=nil "
                          "actionSection=nil"),
              2);
    // An empty patch carries no toast text and so clears the toast.
    p.applyOverlayPatch(BridgeOverlayPatch{});
    w.advance(0.3);
    EXPECT_FALSE(p.isToastShowing());
    EXPECT_FALSE(p.pendingEdgePeekRetract());
    EXPECT_EQ(w.frame().minX(), 1436);
    // Suppressed toasts are ignored until the next recording starts.
    p.setSuppressToastUntilNextPhase(true);
    p.applyOverlayPatch(toast);
    EXPECT_FALSE(p.isToastShowing());
    w.shell(BridgePhase::recording);
    // Starting a recording clears the suppression flag.
    EXPECT_FALSE(p.suppressToastUntilNextPhase());
}

TEST(PanelPhaseTest, TheIdleTooltipIsNotShownDuringAToastAndHidesAfterThreeSeconds) {
    PanelTestWorld w;
    auto& p = w.make();
    w.movePointer({1420, 437});
    EXPECT_TRUE(p.isIdleTooltipRequested());
    w.advance(3);
    // The hover tooltip is withdrawn after 3 s even though the pointer is still over the widget.
    EXPECT_FALSE(p.isIdleTooltipRequested());
    w.movePointer({1000, 437});
    w.advance(0.1);
    BridgeOverlayPatch toast;
    toast.toast = "Saved";
    p.applyOverlayPatch(toast);
    w.movePointer({1420, 437});
    // Hovering again while a toast is showing does not request the tooltip.
    EXPECT_FALSE(p.isIdleTooltipRequested());
}

TEST(PanelPhaseTest, RecordingPatchesDriveTheWaveformAndTheConnectingFlag) {
    PanelTestWorld w;
    auto& p = w.make();
    w.shell(BridgePhase::recording);
    w.advance(0.3);
    BridgeRecordingPatch patch;
    patch.audioSamples = std::vector<double>(64, 0.5);
    patch.isConnecting = false;
    p.applyRecordingPatch(patch);
    EXPECT_FALSE(p.recordingView().isConnecting());
    // All 64 target bars get the same value near 0.5548 because every sample is 0.5.
    EXPECT_THAT(p.recordingView().liveWaveform().targetData(), ::testing::Each(::testing::FloatNear(0.5548f, 1e-3)));
    w.advance(1);
    // After a second of animation the bars have grown towards their targets, so a middle bar is
    // taller than 12 points.
    EXPECT_GT(p.recordingView().liveWaveform().barLayers()[1]->model().bounds.height(), 12);
    p.setRecordingViewLoading(true);
    EXPECT_EQ(p.recordingView().shownLoader(), RecordingLoader::loading);
}

TEST(PanelPhaseTest, SelectionFlowSuppressionHidesAndRestores) {
    PanelTestWorld w;
    auto& p = w.make();
    p.setSelectionFlowSuppression(true);
    // Suppression hides the widget even in alwaysVisible mode, and releasing it shows it again.
    EXPECT_FALSE(w.visible());
    p.setSelectionFlowSuppression(false);
    EXPECT_TRUE(w.visible());
}

} // namespace
} // namespace quenbry::widget
