/*
 * Tests the push-to-talk key monitor, which reports press, release and other-key-down for a single
 * key on the simulated keyboard. With accessibility trust it runs an event tap that swallows the
 * key's events. Without trust it falls back to monitors that only watch, plus a 0.12 s poll that
 * catches releases nobody saw. update switches the key, start and stop run the monitor, and the
 * fixture records each callback by name.
 */
#include "Input/PushToTalkMonitor.h"
#include "KeyboardWorld.h"

using namespace quenbry;
using namespace quenbry::test;
using quenbry::widget::PushToTalkKey;
using quenbry::widget::PushToTalkMonitor;

namespace {

struct PushToTalkMonitorTest : KeyboardWorld {
    PushToTalkMonitor monitor{&keyboard, &accessibility, loop, logs.fn()};
    std::vector<std::string> calls;

    PushToTalkMonitorTest() {
        monitor.onPress = [this] { calls.push_back("press"); };
        monitor.onRelease = [this] { calls.push_back("release"); };
        monitor.onOtherKeyDown = [this] { calls.push_back("other"); };
    }
    // Trust is set before update or start, since these tests show the mode is fixed when the
    // monitor starts. update starts the monitor only for a new key, so start covers the same-key
    // case.
    void startWith(const PushToTalkKey& key, bool trusted = true) {
        accessibility.setTrusted(trusted);
        monitor.update(key); // starts the monitor when the key is new
        if (!monitor.isRunning()) {
            monitor.start();
        }
    }
};

// Both Fn events are swallowed and the editor gets nothing; tap mode needs no poll and logs
// nothing.
TEST_F(PushToTalkMonitorTest, WithTrustTheTapSwallowsTheKeyAndReportsOnePressAndOneRelease) {
    startWith(PushToTalkKey::fn());
    EXPECT_TRUE(monitor.isConsumingEvents());
    EXPECT_TRUE(keyboard.keyDown(key::fn).swallowed);
    advance(1.0);
    EXPECT_TRUE(keyboard.keyUp(key::fn).swallowed);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
    EXPECT_TRUE(keyboard.received().empty());
    EXPECT_FALSE(monitor.isReleasePolling());
    EXPECT_TRUE(logs.lines().empty());
}

// Both Option keys share a flag, so the side bit tells them apart. Right Option's release is
// reported although Left Option keeps the flag set, and Left Option's events reach the editor.
TEST_F(PushToTalkMonitorTest, TheSideBitDecidesWhileTheOtherKeyOfThePairIsHeld) {
    startWith(*PushToTalkKey::parse("RightOption"));
    keyboard.keyDown(key::leftOption); // passes: another key code
    keyboard.keyDown(key::rightOption);
    keyboard.keyUp(key::rightOption);  // left option still down: the flag stays set
    keyboard.keyUp(key::leftOption);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
    EXPECT_EQ(editorKeys(), (std::vector<std::uint16_t>{key::leftOption, key::leftOption}));
}

// The poll tests the shared Option flag, so the missed Right Option release goes unreported while
// Left Option is down. Once that release is missed too, the tick at 0.6 s, reached within the last
// 0.12 s, reports the release and stops polling. Only the two presses reach the editor.
TEST_F(PushToTalkMonitorTest, WithoutTrustItFallsBackAndThePollKeepsTheKeyDownWhileEitherSideIsHeld) {
    startWith(*PushToTalkKey::parse("RightOption"), false);
    EXPECT_FALSE(monitor.isConsumingEvents());
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{"[PushToTalk] event tap unavailable, falling back to NSEvent monitors"}));
    keyboard.keyDown(key::leftOption);
    keyboard.keyDown(key::rightOption);
    EXPECT_TRUE(monitor.isReleasePolling());
    keyboard.missRelease(key::rightOption); // nobody sees it, left option holds the flag
    advance(0.5);
    EXPECT_EQ(calls, (std::vector<std::string>{"press"}));
    keyboard.missRelease(key::leftOption);
    advance(0.12);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
    EXPECT_FALSE(monitor.isReleasePolling());
    // Fallback monitors only watch: the editor saw every option event.
    EXPECT_EQ(editorKeys(), (std::vector<std::uint16_t>{key::leftOption, key::rightOption}));
}

// Press at t = 0 and release missed at 0.05: nothing at 0.11, then the release at the 0.12 tick.
TEST_F(PushToTalkMonitorTest, AMissedReleaseIsCaughtByTheNextPollTick) {
    startWith(PushToTalkKey::fn(), false);
    keyboard.keyDown(key::fn); // t = 0, poll ticks at 0.12, 0.24, ...
    advance(0.05);
    keyboard.missRelease(key::fn);
    advance(0.06);
    EXPECT_EQ(calls, (std::vector<std::string>{"press"}));
    advance(0.01);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
}

// Repeats add no press in either mode. Updating to Fn between passes makes F13 new again, so the
// next startWith restarts the monitor under the new trust setting. The four editor events are the
// fallback pass's three downs and one up.
TEST_F(PushToTalkMonitorTest, AutoRepeatOfAPlainKeyGivesNoFurtherPress) {
    for (bool trusted : {true, false}) {
        calls.clear();
        startWith(PushToTalkKey::plainKey(key::f13), trusted);
        keyboard.keyDown(key::f13);
        keyboard.keyDown(key::f13); // repeat
        keyboard.keyDown(key::f13);
        keyboard.keyUp(key::f13);
        EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"})) << "trusted " << trusted;
        monitor.update(PushToTalkKey::fn());
    }
    // Trusted: all swallowed; fallback: the editor saw four F13 events.
    EXPECT_EQ(editorKeys(), (std::vector<std::uint16_t>(4, key::f13)));
}

// The "a" typed before Fn is down is ignored. While Fn is held, the first "a" and the "c" each
// count, but the repeat and the posted Command-V do not.
TEST_F(PushToTalkMonitorTest, TypingWhileHeldInterruptsOncePerKeyDownButPostedKeysDoNot) {
    startWith(PushToTalkKey::fn());
    keyboard.keyDown(key::a, "a"); // not held yet
    keyboard.keyUp(key::a);
    keyboard.keyDown(key::fn);
    keyboard.keyDown(key::a, "a");
    keyboard.keyDown(key::a, "a"); // repeat
    keyboard.keyUp(key::a);
    keyboard.keyDown(key::c, "c");
    platform::InputEvent paste;
    paste.keyCode = key::v;
    paste.flags = platform::eventflags::kCommand;
    keyboard.post(paste);
    advance(0.01);
    keyboard.keyUp(key::fn);
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "other", "other", "release"}));
}

// Updating to the same key fires no callback and Fn stays pressed. A new key reports the release
// of the held one and keeps the tap, which no longer swallows Fn.
TEST_F(PushToTalkMonitorTest, UpdatingToTheSameKeyChangesNothingAndANewKeyReleasesTheHeldOne) {
    startWith(PushToTalkKey::fn());
    keyboard.keyDown(key::fn);
    monitor.update(PushToTalkKey::fn());
    EXPECT_TRUE(monitor.isKeyPressed());
    EXPECT_EQ(calls, (std::vector<std::string>{"press"}));
    monitor.update(PushToTalkKey::plainKey(key::f13));
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));
    EXPECT_TRUE(monitor.isConsumingEvents());
    keyboard.keyUp(key::fn); // Fn is no longer watched: the editor sees it
    EXPECT_EQ(editorKeys(), (std::vector<std::uint16_t>{key::fn}));
}

// stop drops the held key without calling onRelease and disables the tap, so later Fn events
// produce nothing.
TEST_F(PushToTalkMonitorTest, StopForgetsAHeldKeyWithoutAReleaseAndWatchesNothing) {
    startWith(PushToTalkKey::fn());
    keyboard.keyDown(key::fn);
    monitor.stop();
    EXPECT_FALSE(monitor.isRunning());
    EXPECT_FALSE(monitor.isKeyPressed());
    keyboard.keyUp(key::fn);
    keyboard.keyDown(key::fn);
    EXPECT_EQ(calls, (std::vector<std::string>{"press"}));
    EXPECT_EQ(keyboard.enabledTapCount(), 0);
}

// After the system disables the tap by timeout, it is enabled again, and Fn is swallowed and
// reported as before.
TEST_F(PushToTalkMonitorTest, ATapTheSystemSwitchesOffIsSwitchedBackOn) {
    startWith(PushToTalkKey::fn());
    EXPECT_EQ(keyboard.disableTaps(platform::InputEventType::tapDisabledByTimeout), 1);
    EXPECT_EQ(keyboard.enabledTapCount(), 1);
    EXPECT_TRUE(keyboard.keyDown(key::fn).swallowed);
    EXPECT_EQ(calls, (std::vector<std::string>{"press"}));
}

// With no keyboard and no accessibility, start logs the fallback, yet the monitor does not report
// itself running.
TEST_F(PushToTalkMonitorTest, WithoutAKeyboardItRunsInFallbackModeAndHearsNothing) {
    PushToTalkMonitor detached{nullptr, nullptr, loop, logs.fn()};
    detached.start();
    EXPECT_FALSE(detached.isConsumingEvents());
    EXPECT_FALSE(detached.isRunning());
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{"[PushToTalk] event tap unavailable, falling back to NSEvent monitors"}));
}

} // namespace
