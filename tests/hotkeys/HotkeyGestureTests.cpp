/*
 * Drives the app fixture's hotkey gesture handling through the simulated keyboard and manual
 * clock, then checks the channels it sends and the log lines it writes. Each test sets the host
 * state (recording state, primary hotkey, push-to-talk key and an optional suspended flag) and
 * then scripts presses, releases and clock advances. The checks rely on sent() returning only what
 * was sent since the previous call, so an empty list means nothing new. The timings used are a
 * 0.22 s hold threshold, a 0.35 s double-tap window counted from the first press, and a 0.4 s
 * single-tap limit.
 */
#include "HotkeyAppFixture.h"

using namespace quenbry;
using namespace quenbry::test;
using Channels = std::vector<std::string>;

namespace {

// Every dictation started by a hold expects exactly this payload, including the Right Option holds
// below.
const std::string kStart = R"(start-recording {"nativeTrigger":"fn_key"})";

struct GestureTest : HotkeyAppFixture {};

// Fn pressed at t = 0 arms at once. Nothing is sent at 0.219 s and recording starts at 0.220 s,
// which fixes the hold threshold at 0.22 s. The release at t = 1.0 stops recording and clears both
// held flags.
TEST_F(GestureTest, HoldingFnDictatesWhileItIsHeld) {
    hostState("idle", "Command+Shift", "Fn");
    press(key::fn);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed"}));
    advance(0.219);
    EXPECT_EQ(sent(), Channels{});
    advance(0.001);
    EXPECT_EQ(sent(), (Channels{kStart}));
    advance(0.78);
    release(key::fn);
    EXPECT_EQ(sent(), (Channels{"stop-recording"}));
    EXPECT_TRUE(logs.contains("[AppDelegate] push-to-talk press"));
    EXPECT_TRUE(logs.contains("[AppDelegate] unified trigger hold release \u2192 stop push-to-talk"));
    EXPECT_FALSE(app->isFnHeld);
    EXPECT_FALSE(app->fnPushToTalkActive);
}

// A 0.219 s tap stays under the threshold, and Command+Shift never taps Fn, so no toggle follows
// even a second later.
TEST_F(GestureTest, AShortTapOfANonUnifiedKeyOnlyArms) {
    hostState("idle", "Command+Shift", "Fn");
    tap(key::fn, 0.219);
    advance(1.0);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed"}));
}

// By 0.3 s recording has started, so the "a" press turns the hold into a shortcut and cancels it,
// and the later release sends no stop.
TEST_F(GestureTest, TypingWhileHoldingCancelsTheDictationAndTheReleaseSendsNothing) {
    hostState("idle", "", "RightOption");
    press(key::rightOption);
    advance(0.3);
    press(key::a, "a");
    release(key::a);
    advance(0.5);
    release(key::rightOption);
    advance(1.0);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", kStart, "cancel-recording"}));
    EXPECT_TRUE(logs.contains("[AppDelegate] hold + other key \u2192 cancel recording (shortcut, not dictation)"));
}

// At 0.1 s nothing has started, so the typed "c" has nothing to cancel.
TEST_F(GestureTest, TypingBeforeTheHoldThresholdStartsNothing) {
    hostState("idle", "", "Fn");
    press(key::fn);
    advance(0.1);
    press(key::c, "c");
    release(key::c);
    advance(0.5);
    release(key::fn);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed"}));
    EXPECT_FALSE(app->fnGestureCancelled);
}

// In the recording state a one-second hold does not even arm.
TEST_F(GestureTest, AHoldThatBeginsWhileRecordingStartsAndStopsNothing) {
    hostState("recording", "", "Fn");
    tap(key::fn, 1.0);
    EXPECT_EQ(sent(), Channels{});
}

// The second press comes at 0.349 s, inside the 0.35 s window, so the toggle is sent on that
// press. Its 0.5 s hold is not a dictation, and its release sends nothing.
TEST_F(GestureTest, UnifiedDoubleTapTogglesAtTheSecondPress) {
    hostState("idle", "Double+Fn", "Fn");
    tap(key::fn, 0.05);
    advance(0.299); // still inside the second-tap window
    press(key::fn);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", "toggle-recording"}));
    advance(0.5); // the second press never becomes a hold
    release(key::fn);
    advance(1.0);
    EXPECT_EQ(sent(), Channels{});
    EXPECT_TRUE(logs.contains("[AppDelegate] unified trigger double-tap \u2192 toggle recording"));
}

// While recording, a lone tap sends the stop only when the window closes 0.35 s after the first
// press. While idle, the same tap only arms.
TEST_F(GestureTest, UnifiedSingleTapStopsARecordingWhenTheWindowCloses) {
    hostState("recording", "Double+Fn", "Fn");
    tap(key::fn, 0.05);
    advance(0.299);
    EXPECT_EQ(sent(), Channels{});
    advance(0.001);
    EXPECT_EQ(sent(), (Channels{"stop-recording"}));

    hostState("idle", "Double+Fn", "Fn");
    tap(key::fn, 0.05);
    advance(1.0);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed"}));
}

// An empty push-to-talk key counts as Fn, so Single+Fn is unified. A 0.1 s tap toggles, while a
// 0.5 s hold passes the 0.22 s threshold and dictates instead.
TEST_F(GestureTest, UnifiedSingleFormTogglesOnATapAndStillDictatesOnAHold) {
    hostState("idle", "Single+Fn", "");
    tap(key::fn, 0.1);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", "toggle-recording"}));
    tap(key::fn, 0.5);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", kStart, "stop-recording"}));
    EXPECT_FALSE(app->primarySingleTapMonitor); // the gesture machine serves the primary hotkey
}

// None of the four Right Command events reaches the editor, so a unified side key is consumed on
// both taps.
TEST_F(GestureTest, UnifiedTriggerOnASideKeyIsSwallowedFromTheApplication) {
    hostState("idle", "Double+RightCommand", "RightCommand");
    tap(key::rightCommand, 0.05);
    advance(0.1);
    tap(key::rightCommand, 0.05);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", "toggle-recording"}));
    EXPECT_TRUE(keyboard.received().empty());
}

// A key change while Fn is down leaves no pending tap, so a second later only the arm has been
// sent.
TEST_F(GestureTest, ReKeyingWhileTheKeyIsDownSendsNoTap) {
    hostState("idle", "Single+Fn", "Fn");
    press(key::fn);
    advance(0.1);
    // The monitor reports the held key released; the reset gesture is no tap.
    hostState("idle", "Single+F13", "F13");
    advance(1.0);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed"}));
    EXPECT_FALSE(app->fnTapPending);
}

// Right Command is not unified with Fn here, so the single-tap monitor toggles on a 0.3 s tap and
// ignores a 0.5 s one, which is past its 0.4 s limit.
TEST_F(GestureTest, PrimaryHotkeyMonitorsSendTheirChannels) {
    hostState("idle", "Single+RightCommand", "Fn");
    tap(key::rightCommand, 0.3);
    EXPECT_EQ(sent(), (Channels{"toggle-recording"}));
    tap(key::rightCommand, 0.5);
    EXPECT_EQ(sent(), Channels{});

    // The second Shift press comes 0.2 s after the first. A single tap sends nothing while idle,
    // and while recording it stops at 0.35 s.
    hostState("idle", "DoubleShift", "Fn");
    tap(key::leftShift, 0.05);
    advance(0.15);
    tap(key::leftShift, 0.05);
    EXPECT_EQ(sent(), (Channels{"toggle-recording"}));
    advance(1.0);
    tap(key::leftShift, 0.05); // single tap while idle
    advance(1.0);
    EXPECT_EQ(sent(), Channels{});
    hostState("recording", "DoubleShift", "Fn");
    tap(key::leftShift, 0.05);
    advance(0.299);
    EXPECT_EQ(sent(), Channels{});
    advance(0.001);
    EXPECT_EQ(sent(), (Channels{"stop-recording"}));

    hostState("idle", "Command+Shift", "Fn");
    press(key::leftCommand);
    press(key::leftShift);
    release(key::leftShift);
    release(key::leftCommand);
    EXPECT_EQ(sent(), (Channels{"toggle-recording"}));
    EXPECT_EQ(logs.count("[AppDelegate] primary hotkey "), 4u);
}

// The fourth argument suspends push-to-talk: the gesture monitor stops and an Fn tap is reported
// as a captured token.
TEST_F(GestureTest, SuspensionHandsFnToTheCaptureMonitor) {
    hostState("idle", "", "Fn", true);
    EXPECT_FALSE(app->pushToTalkMonitor->isRunning());
    tap(key::fn, 0.5);
    EXPECT_EQ(sent(), (Channels{R"(push-to-talk-captured {"token":"Fn"})"}));
    EXPECT_TRUE(logs.contains("[AppDelegate] push-to-talk capture: Fn"));

    hostState("idle", "", "RightOption", true); // a re-key keeps it suspended
    EXPECT_FALSE(app->pushToTalkMonitor->isRunning());
    // After resuming, Right Option is the key, so the Fn tap sends nothing and the 0.5 s Right
    // Option hold dictates. Two suspended states log the suspension only once.
    hostState("idle", "", "RightOption", false);
    EXPECT_FALSE(app->fnCaptureMonitor->isRunning());
    tap(key::fn, 0.5);
    tap(key::rightOption, 0.5);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", kStart, "stop-recording"}));
    EXPECT_EQ(logs.count("[AppDelegate] push-to-talk suspended"), 1u);
    EXPECT_EQ(logs.count("[AppDelegate] push-to-talk resumed"), 1u);
    EXPECT_TRUE(logs.contains("[AppDelegate] push-to-talk key set to RightOption"));
}

// The release that arrives during suspension is not reported, so isFnHeld stays set and no stop
// follows.
TEST_F(GestureTest, SuspendingWhileFnIsHeldReportsNoRelease) {
    hostState("idle", "", "Fn");
    press(key::fn);
    advance(0.3);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", kStart}));
    hostState("recording", "", "Fn", true);
    release(key::fn);
    EXPECT_EQ(sent(), Channels{}); // held per the gesture machine: no safety stop
    EXPECT_TRUE(app->isFnHeld);
}

// Termination leaves neither monitor running and no keyboard tap enabled.
TEST_F(GestureTest, TerminationStopsBothPushToTalkMonitors) {
    hostState("idle", "", "Fn");
    app->terminate();
    EXPECT_FALSE(app->pushToTalkMonitor->isRunning());
    EXPECT_FALSE(app->fnCaptureMonitor->isRunning());
    EXPECT_EQ(keyboard.enabledTapCount(), 0);
}

// Passing false leaves the event tap unavailable, as the first check below shows.
struct UntrustedGestureTest : HotkeyAppFixture {
    UntrustedGestureTest() : HotkeyAppFixture(false) {}
};

// The poll ticks at 0.12, 0.24 and 0.36 s after the press, so the release missed at t = 0.3 is
// found at 0.36 s: nothing at 0.359 and the stop at 0.360. Only the Fn press reaches the editor,
// because the fallback does not consume it.
TEST_F(UntrustedGestureTest, WithoutTrustALostReleaseStillStopsTheDictation) {
    EXPECT_TRUE(logs.contains("[PushToTalk] event tap unavailable, falling back to NSEvent monitors"));
    hostState("idle", "", "Fn");
    press(key::fn);
    advance(0.3);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", kStart}));
    hostState("recording", "", "Fn");
    keyboard.missRelease(key::fn); // t = 0.3; the poll ticks every 0.12 s from the press
    advance(0.059);
    EXPECT_EQ(sent(), Channels{});
    advance(0.001);
    EXPECT_EQ(sent(), (Channels{"stop-recording"}));
    EXPECT_EQ(editorKeys(), (std::vector<std::uint16_t>{key::fn})); // the fallback only watches
}

// Tap mode has no poll, so the hold outlives a lost release. The next press of the already-held
// key is ignored, and its release stops.
TEST_F(GestureTest, WithTheTapALostReleaseEndsAtTheNextReleaseOfTheKey) {
    hostState("idle", "", "Fn");
    press(key::fn);
    advance(0.3);
    hostState("recording", "", "Fn");
    keyboard.missRelease(key::fn); // the tap never sees it and nothing polls in tap mode
    advance(5.0);
    EXPECT_EQ(sent(), (Channels{"push-to-talk-armed", kStart}));
    tap(key::fn, 0.05); // the press changes nothing, the release ends the hold
    EXPECT_EQ(sent(), (Channels{"stop-recording"}));
}

// The first sent() discards the arm and start. Clearing isFnHeld mimics a release lost before the
// recording state arrived, and the two recording reports together yield exactly one safety stop.
TEST_F(GestureTest, AStateSyncCatchesAReleaseThatCameBeforeTheRecordingState) {
    hostState("idle", "", "Fn");
    press(key::fn);
    advance(0.3);
    sent();
    app->isFnHeld = false; // as if the release were lost between the gesture and the state
    hostState("recording", "", "Fn");
    hostState("recording", "", "Fn");
    EXPECT_EQ(sent(), (Channels{"stop-recording"}));
    EXPECT_TRUE(logs.contains("[AppDelegate] push-to-talk safety release stop"));
}

} // namespace
