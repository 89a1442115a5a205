/*
 * Tests how the app delegate handles state snapshots and partial patches from the bridge. Each one
 * runs through the real decoder and fans out to the panel, media pause, selection assistant and
 * tour overlay. Tests check the exact order of fan-out steps and which stored fields are trimmed.
 * They also cover when hotkey monitors are rebuilt, which bad records are logged and dropped, and
 * how voice commands, Fn push-to-talk and pending tone applications follow phase changes. Log
 * lines and the messages the widget sends back are read from the fixture's capture and output
 * pipe.
 */
#include "AppFixture.h"

using namespace quenbry::test;
using ::testing::_;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::InSequence;
using ::testing::Return;
using nlohmann::json;

namespace {

// Launching first means the snapshots below are applied to an already configured delegate.
struct StateTest : AppFixture {
    StateTest() { launch(); }
};

// InSequence pins the whole order of one snapshot's effects: media, tones, shell, recording,
// loading look, overlay, then the selection assistant.
TEST_F(StateTest, SnapshotRunsItsStepsInOrder) {
    {
        InSequence order;
        EXPECT_CALL(*media, setEnabled(true)); // not given means on
        // The phase is recording, so any playing media is paused.
        EXPECT_CALL(*media, pauseIfPlaying());
        // The panel and assistant receive the tone id exactly as sent, untrimmed.
        EXPECT_CALL(panel, cacheTones(_, "  casual "));
        EXPECT_CALL(panel, applyShellState(Field(&BridgeShellState::phase, BridgePhase::recording)));
        // The snapshot has no isConnecting key, so the patch carries an empty optional; the
        // samples come from the fixture's base payload.
        EXPECT_CALL(panel, applyRecordingPatch(AllOf(Field(&BridgeRecordingPatch::isConnecting, std::nullopt),
                                                     Field(&BridgeRecordingPatch::audioSamples, std::vector<double>{0.1, 0.2}))));
        // Loading is shown here because isProcessing is true while the panel reports the recording
        // phase.
        EXPECT_CALL(panel, setRecordingViewLoading(true));
        EXPECT_CALL(panel, applyOverlayPatch(AllOf(Field(&BridgeOverlayPatch::toast, "Saved"),
                                                   Field(&BridgeOverlayPatch::pasteActiveToneId, "  casual "),
                                                   Field(&BridgeOverlayPatch::pasteToneUpdate, std::nullopt))));
        // No bubbleEnabled or widgetInteractionMode is given, so the defaults apply: enabled,
        // everywhere.
        EXPECT_CALL(*assistant, applySettings(true, WidgetInteractionMode::onlyBubbleEverywhere));
        EXPECT_CALL(*assistant, restartMonitor()); // configured at launch already
        EXPECT_CALL(*assistant, updateBubbleTones(_, "  casual ", "Casual"));
        EXPECT_CALL(*assistant, scheduleDebouncedRefresh());
    }
    // Set before delivery so the loading decision sees the panel already in recording.
    ON_CALL(panel, currentPhase()).WillByDefault(Return(BridgePhase::recording));
    deliver(snapshot({{"phase", "recording"},
                      {"primaryHotKey", " Option+Space\n"},
                      {"pushToTalkHotKey", "Fn"},
                      {"isProcessing", true},
                      {"toast", "Saved"}}));
    // The stored copies are trimmed, unlike the values passed to the mocks above; "  casual "
    // becomes "casual" and " Option+Space\n" becomes "Option+Space".
    EXPECT_EQ(app->bridgeActiveToneId, "casual");
    EXPECT_EQ(app->currentPhase, BridgePhase::recording);
    EXPECT_EQ(app->configuredPrimaryHotkey, "Option+Space");
    EXPECT_EQ(app->configuredPushToTalkHotkey, "Fn");
    EXPECT_TRUE(logs.contains("[AppDelegate] push-to-talk key set to Fn"));
}

// The table shows that turning the bubble off also forces the interaction mode off, unless the
// snapshot names a mode, and that mode "off" can stand with the bubble on.
TEST_F(StateTest, SelectionSettingsFollowBubbleEnabledAndInteractionMode) {
    struct Case {
        json overrides;
        bool enabled;
        WidgetInteractionMode mode;
    };
    const Case cases[] = {
        {json::object(), true, WidgetInteractionMode::onlyBubbleEverywhere},
        {{{"bubbleEnabled", false}}, false, WidgetInteractionMode::off},
        {{{"bubbleEnabled", false}, {"widgetInteractionMode", "only_bubble"}}, false, WidgetInteractionMode::onlyBubble},
        {{{"widgetInteractionMode", "off"}}, true, WidgetInteractionMode::off},
    };
    for (const auto& c : cases) {
        // Reset before each case so an earlier case's disabled bubble does not change what the
        // next snapshot sees.
        app->selectionBubbleEnabled = true;
        deliver(snapshot(c.overrides));
        EXPECT_EQ(app->selectionBubbleEnabled, c.enabled) << c.overrides.dump();
        EXPECT_EQ(app->selectionBubbleInteractionMode, c.mode) << c.overrides.dump();
    }
}

// Hiding happens only on the change from enabled to disabled; a second disabled snapshot must not
// hide again.
TEST_F(StateTest, DisablingTheBubbleHidesItOnce) {
    EXPECT_CALL(*assistant, hideBubble()).Times(1);
    deliver(snapshot({{"bubbleEnabled", false}}));
    deliver(snapshot({{"bubbleEnabled", false}}));
}

// Monitors are compared by pointer: an unchanged primary hotkey keeps the same monitor object,
// while a new chord builds a new one with different required flags.
TEST_F(StateTest, HotkeyMonitorsAreRebuiltOnlyForWhatChanged) {
    deliver(snapshot({{"primaryHotKey", "Cmd+Shift"}, {"pushToTalkHotKey", "Fn"}}));
    const auto first = app->primaryChordMonitor;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->requiredFlags, 0x120000u);
    deliver(snapshot({{"primaryHotKey", "Cmd+Shift"}, {"pushToTalkHotKey", "Fn"}}));
    EXPECT_EQ(app->primaryChordMonitor, first);
    // " Fn " trims to the current push-to-talk key, so it is not a change, and the log line
    // appears only once across all three snapshots.
    deliver(snapshot({{"primaryHotKey", "Cmd+Option"}, {"pushToTalkHotKey", " Fn "}}));
    ASSERT_TRUE(app->primaryChordMonitor);
    EXPECT_NE(app->primaryChordMonitor, first);
    EXPECT_EQ(app->primaryChordMonitor->requiredFlags, 0x180000u);
    EXPECT_EQ(logs.count("[AppDelegate] push-to-talk key set to "), 1u);
}

// Four malformed records arrive: an unaccepted placement value, a snapshot with no audioSamples, a
// string audioLevel and a review patch with no payload. Each is logged and none reaches the panel
// or media, so the phase stays idle.
TEST_F(StateTest, RejectedRecordsAreLoggedAndChangeNothing) {
    EXPECT_CALL(panel, applyShellState(_)).Times(0);
    EXPECT_CALL(panel, applyRecordingPatch(_)).Times(0);
    EXPECT_CALL(*media, setEnabled(_)).Times(0);
    deliver(json{{"channel", "widget-bridge:shell-state-changed"},
                 {"payload", {{"phase", "recording"}, {"hotkeyLabel", "Fn"}, {"widgetPlacement", "top"}}}});
    // Built from a valid snapshot with one key removed, so the only fault is the missing samples
    // that the log line names.
    json noSamples = snapshot({{"phase", "recording"}});
    noSamples["payload"].erase("audioSamples");
    deliver(noSamples);
    deliver(json{{"channel", "widget-bridge:recording-patch"}, {"payload", {{"audioLevel", "loud"}}}});
    deliverChannel("widget-bridge:review-patch");
    EXPECT_EQ(app->currentPhase, BridgePhase::idle);
    EXPECT_EQ(logs.count("[AppDelegate] failed to decode shell state: "), 1u);
    EXPECT_EQ(logs.count("[AppDelegate] failed to decode snapshot: \"audioSamples\": key not found"), 1u);
    EXPECT_EQ(logs.count("[AppDelegate] failed to decode recording patch: "), 1u);
    EXPECT_TRUE(logs.contains("[AppDelegate] failed to decode review patch: missing payload"));
}

// Absent placement and visibility mode reach the panel as empty optionals. A voice command that is
// stopped but never recorded keeps its chip when the phase goes idle.
TEST_F(StateTest, ShellStatePassesAbsentPlacementThroughAndKeepsVoiceCommandAlive) {
    ON_CALL(*assistant, isVoiceCommandActive()).WillByDefault(Return(true));
    ON_CALL(*assistant, isVoiceCommandStopped()).WillByDefault(Return(true));
    EXPECT_CALL(panel, applyShellState(AllOf(Field(&BridgeShellState::widgetPlacement, std::nullopt),
                                             Field(&BridgeShellState::widgetVisibilityMode, std::nullopt))));
    EXPECT_CALL(*assistant, retireVoiceCommandChip()).Times(0);
    deliver(json{{"channel", "widget-bridge:shell-state-changed"}, {"payload", {{"phase", "idle"}, {"hotkeyLabel", "Fn"}}}});
}

// The first sent() drains output from launch so the final comparison sees only this test's
// messages.
TEST_F(StateTest, FnSafetyReleaseStopsOnceWhenFnIsNoLongerHeld) {
    sent();
    app->fnPushToTalkActive = true;
    app->isFnHeld = false;
    // Push-to-talk is marked active while Fn is up, so the recording snapshot sends one
    // stop-recording and clears the flag. The second snapshot then finds nothing to release.
    deliver(snapshot({{"phase", "recording"}}));
    deliver(snapshot({{"phase", "recording"}}));
    EXPECT_EQ(sent(), (std::vector<std::string>{R"({"channel":"widget-bridge:stop-recording"})"}));
    EXPECT_FALSE(app->fnPushToTalkActive);
    EXPECT_EQ(logs.count("[AppDelegate] push-to-talk safety release stop"), 1u);
}

// Leaving recording resumes media only because didPause reports a pause, and unpins the edge peek.
// Fn push-to-talk stays active because Fn is still held.
TEST_F(StateTest, RecordingToIdleWhileFnHeldKeepsFnPushToTalkAndResumesMedia) {
    deliver(snapshot({{"phase", "recording"}}));
    app->fnPushToTalkActive = true;
    app->isFnHeld = true;
    ON_CALL(*media, didPause()).WillByDefault(Return(true));
    EXPECT_CALL(*media, resume());
    EXPECT_CALL(panel, setEdgePeekPinnedOpen(false));
    deliver(snapshot({{"phase", "idle"}}));
    EXPECT_TRUE(app->fnPushToTalkActive);
    // Drains the output pipe; nothing is asserted about it.
    sent();
}

// Entering recording hides a showing tour overlay and marks the spotlight retired, which later
// highlights respect.
TEST_F(StateTest, RecordingSpotlightIsHiddenAndRetired) {
    ON_CALL(*tour, isShowing()).WillByDefault(Return(true));
    EXPECT_CALL(*tour, hide());
    deliver(snapshot({{"phase", "recording"}}));
    EXPECT_TRUE(app->tourWidgetSpotlightRetired);
}

// Each overlay patch logs its payload keys in sorted order, and the raw pasteText length, before
// decoding. A missing payload logs [nil], and a non-string pasteText logs a nil length.
TEST_F(StateTest, OverlayPatchLogsItsKeysBeforeDecoding) {
    deliverChannel("widget-bridge:overlay-patch");
    EXPECT_CALL(panel, applyOverlayPatch(Field(&BridgeOverlayPatch::pasteText, "h\xC3\xA9llo")));
    // rawPasteTextLen is logged as 5 for this six-byte value.
    deliver(json{{"channel", "widget-bridge:overlay-patch"}, {"payload", {{"toast", "t"}, {"pasteText", "h\xC3\xA9llo"}}}});
    deliver(json{{"channel", "widget-bridge:overlay-patch"}, {"payload", {{"pasteText", 5}}}});
    const auto lines = logs.lines();
    // Only the last five log lines are checked: two from the empty patch, one from the valid
    // patch, two from the bad one.
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "[AppDelegate] handleOverlayPatch: payloadKeys=[nil] rawPasteTextLen=nil",
                        "[AppDelegate] failed to decode overlay patch: missing payload",
                        "[AppDelegate] handleOverlayPatch: payloadKeys=[pasteText,toast] rawPasteTextLen=5",
                        "[AppDelegate] handleOverlayPatch: payloadKeys=[pasteText] rawPasteTextLen=nil",
                        "[AppDelegate] failed to decode overlay patch: \"pasteText\": expected string, found int",
                    }));
}

// An active, unstopped voice command entering recording is marked recorded before the launcher
// switches from actions to recording. Its chip is not retired.
TEST_F(StateTest, VoiceCommandFollowsThePhaseAndReceivesSamples) {
    ON_CALL(*assistant, isVoiceCommandActive()).WillByDefault(Return(true));
    ON_CALL(*assistant, isVoiceCommandStopped()).WillByDefault(Return(false));
    ON_CALL(*assistant, launcherContent()).WillByDefault(Return(SelectionLauncherContent::actions));
    {
        InSequence order;
        EXPECT_CALL(*assistant, markVoiceCommandRecorded());
        EXPECT_CALL(*assistant, showLauncherContent(SelectionLauncherContent::recording));
    }
    EXPECT_CALL(*assistant, retireVoiceCommandChip()).Times(0);
    deliver(snapshot({{"phase", "recording"}}));
    // Samples in a recording patch are passed to the launcher converted from double to float.
    EXPECT_CALL(*assistant, feedLauncherSamples(std::vector<float>{0.5f, -0.25f}));
    deliver(json{{"channel", "widget-bridge:recording-patch"},
                 {"payload", {{"audioLevel", 1}, {"audioSamples", {0.5, -0.25}}, {"hasTranscript", false}}}});

    ::testing::Mock::VerifyAndClearExpectations(assistant);
    // VerifyAndClearExpectations keeps the ON_CALL defaults, so the voice command is still active.
    // Now that it has recorded, going idle stops it, turns the waveform off, shows loading and
    // retires the chip, in that order.
    ON_CALL(*assistant, didVoiceCommandRecord()).WillByDefault(Return(true));
    {
        InSequence order;
        EXPECT_CALL(*assistant, markVoiceCommandStopped());
        EXPECT_CALL(*assistant, setLauncherWaveformActive(false));
        EXPECT_CALL(*assistant, showLauncherContent(SelectionLauncherContent::loading));
        EXPECT_CALL(*assistant, retireVoiceCommandChip());
    }
    deliver(snapshot({{"phase", "idle"}}));
}

// A pending tone application first has to see processing. A processing snapshot only records that
// it was seen and must not hide the bubble yet.
TEST_F(StateTest, PendingToneApplicationWaitsForProcessingThenHidesTheBubble) {
    ON_CALL(*assistant, isToneApplicationPending()).WillByDefault(Return(true));
    EXPECT_CALL(*assistant, noteToneProcessingSeen());
    EXPECT_CALL(*assistant, hideBubbleAfterToneApplication()).Times(0);
    deliver(snapshot({{"isProcessing", true}}));
    ::testing::Mock::VerifyAndClearExpectations(assistant);
    // Once processing was seen, a non-processing snapshot hides the bubble and schedules a
    // refresh.
    ON_CALL(*assistant, wasToneProcessingSeen()).WillByDefault(Return(true));
    EXPECT_CALL(*assistant, hideBubbleAfterToneApplication());
    EXPECT_CALL(*assistant, scheduleDebouncedRefresh());
    deliver(snapshot());
}

// A review patch caches tones and updates the bubble with the raw "a\n", shows loading because it
// is processing in the recording phase, and stores the trimmed id "a".
TEST_F(StateTest, ReviewPatchUpdatesTonesAndLoadingLook) {
    ON_CALL(panel, currentPhase()).WillByDefault(Return(BridgePhase::recording));
    const json options = json::array({{{"id", "a"}, {"label", "A"}, {"description", ""}}});
    EXPECT_CALL(panel, cacheTones(std::vector<BridgeToneOption>{{"a", "A", ""}}, "a\n"));
    EXPECT_CALL(panel, setRecordingViewLoading(true));
    EXPECT_CALL(*assistant, updateBubbleTones(_, "a\n", "A"));
    deliver(json{{"channel", "widget-bridge:review-patch"},
                 {"payload", {{"toneOptions", options}, {"activeToneId", "a\n"}, {"toneLabel", "A"},
                              {"isProcessing", true}, {"hasTranscript", true}}}});
    EXPECT_EQ(app->bridgeActiveToneId, "a");
}

} // namespace
