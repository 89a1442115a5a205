/*
 * Exercises the single-tap, double-tap and chord modifier monitors directly on the simulated
 * keyboard. Fixture helpers build each monitor from the spec its hotkey string parses to, wire its
 * callbacks to counters and start it. Scripts of timed key steps then drive it. Each step runs the
 * main loop until idle, because the single-tap monitor, for one, delivers its callback through the
 * loop and not from the key handler.
 */
#include "Input/ModifierChordMonitor.h"
#include "Input/ModifierDoubleTapMonitor.h"
#include "Input/ModifierSingleTapMonitor.h"
#include "KeyboardWorld.h"

using namespace quenbry;
using namespace quenbry::test;
using namespace quenbry::widget;

namespace {

// One step of a key script: wait `after` seconds, then press or release.
struct Step {
    // The delay is counted from the previous step.
    double after;
    std::uint16_t keyCode;
    bool down;
};

// fired counts the main callback of whichever monitor a helper built; singles counts only the
// double-tap monitor's single taps.
struct ModifierMonitorTest : KeyboardWorld {
    int fired = 0;
    int singles = 0;

    // Running the loop after every step lets queued callbacks run before the next delay begins.
    void play(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            advance(s.after);
            if (s.down) {
                keyboard.keyDown(s.keyCode);
            } else {
                keyboard.keyUp(s.keyCode);
            }
            loop.runUntilIdle();
        }
    }
    // Dereferences the parsed spec, so the hotkey must be a valid Single form. The returned
    // pointer keeps the monitor alive.
    std::shared_ptr<ModifierSingleTapMonitor> single(const char* hotkey) {
        auto m = std::make_shared<ModifierSingleTapMonitor>(&keyboard, loop, *primarySingleTapSpec(hotkey));
        m->onSingleTap = [this] { ++fired; };
        m->start();
        return m;
    }
    // An unanswered first tap is routed to singles, not to fired.
    std::shared_ptr<ModifierDoubleTapMonitor> doubleTap(const char* hotkey) {
        auto m = std::make_shared<ModifierDoubleTapMonitor>(&keyboard, loop, *primaryDoubleTapSpec(hotkey));
        m->onDoubleTap = [this] { ++fired; };
        m->onSingleTap = [this] { ++singles; };
        m->start();
        return m;
    }
    std::shared_ptr<ModifierChordMonitor> chord(const char* hotkey) {
        auto m = std::make_shared<ModifierChordMonitor>(&keyboard, loop, *primaryChordSpec(hotkey));
        m->onChord = [this] { ++fired; };
        m->start();
        return m;
    }
};

struct ScriptCase {
    const char* name;
    std::vector<Step> steps;
    int fired;
};

// A release counts within 0.4 s inclusive: 0.4 fires and 0.401 does not. Another modifier held
// before the press or joining during it spoils the tap. Left Command is a different key, and each
// clean tap fires again.
TEST_F(ModifierMonitorTest, SingleTapFiresOnTheReleaseOfAShortCleanPress) {
    using namespace key;
    const std::vector<ScriptCase> cases = {
        {"0.3 s tap", {{0, rightCommand, true}, {0.3, rightCommand, false}}, 1},
        {"exactly 0.4 s", {{0, rightCommand, true}, {0.4, rightCommand, false}}, 1},
        {"just over 0.4 s", {{0, rightCommand, true}, {0.401, rightCommand, false}}, 0},
        {"0.5 s hold", {{0, rightCommand, true}, {0.5, rightCommand, false}}, 0},
        {"left command held", {{0, leftCommand, true}, {0.1, rightCommand, true}, {0.1, rightCommand, false}, {0.1, leftCommand, false}}, 0},
        {"shift joins while armed", {{0, rightCommand, true}, {0.1, leftShift, true}, {0.05, leftShift, false}, {0.05, rightCommand, false}}, 0},
        {"left command is another key", {{0, leftCommand, true}, {0.1, leftCommand, false}}, 0},
        {"two taps, two toggles", {{0, rightCommand, true}, {0.1, rightCommand, false}, {0.1, rightCommand, true}, {0.1, rightCommand, false}}, 2},
    };
    // Each case builds its own monitor, destroyed at the end of the iteration, so no state carries
    // over.
    for (const ScriptCase& c : cases) {
        fired = 0;
        auto monitor = single("Single+RightCommand");
        play(c.steps);
        EXPECT_EQ(fired, c.fired) << c.name;
    }
}

// Command-C spoils the press. A clean tap fires only once the loop runs, and destroying the
// monitor before then drops the queued call.
TEST_F(ModifierMonitorTest, SingleTapIsSpoiledByTypingAndFiresOnlyAfterTheHandlerReturns) {
    auto monitor = single("Single+RightCommand");
    keyboard.keyDown(key::rightCommand);
    keyboard.keyDown(key::c, "c"); // Command-C
    keyboard.keyUp(key::c);
    keyboard.keyUp(key::rightCommand);
    loop.runUntilIdle();
    EXPECT_EQ(fired, 0);

    keyboard.keyDown(key::rightCommand);
    keyboard.keyUp(key::rightCommand);
    EXPECT_EQ(fired, 0); // dispatched to the main loop
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);

    keyboard.keyDown(key::rightCommand);
    keyboard.keyUp(key::rightCommand);
    monitor.reset(); // gone before its dispatch runs
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);
}

// Fn's spec has no side bit, so the flag alone identifies it. stop clears the armed state and the
// press time, and a stopped monitor ignores later taps.
TEST_F(ModifierMonitorTest, SingleTapOnFnTestsTheFlag) {
    auto monitor = single("Single+Fn");
    play({{0, key::fn, true}, {0.2, key::fn, false}});
    EXPECT_EQ(fired, 1);
    monitor->stop();
    EXPECT_FALSE(monitor->isArmed);
    EXPECT_EQ(monitor->pressTimestamp, 0);
    play({{0, key::fn, true}, {0.2, key::fn, false}});
    EXPECT_EQ(fired, 1);
}

// The window runs 0.35 s from the first press to the second, so at 0.349 s only the double fires.
// Left then Right do not pair and give one single tap. A 0.5 s hold is no tap at all, and a held
// Command spoils both presses. The extra second after each script lets any pending single-tap
// timer run out.
TEST_F(ModifierMonitorTest, DoubleTapCountsPressesWithinTheWindow) {
    using namespace key;
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int doubles;
        int singles;
    };
    const std::vector<Case> cases = {
        {"0.2 s apart", {{0, leftShift, true}, {0.05, leftShift, false}, {0.15, leftShift, true}, {0.05, leftShift, false}}, 1, 0},
        // At the very edge the window's timer runs first (a single tap), and
        // the pending tap it leaves still pairs with the press (a double tap).
        {"exactly 0.35 s", {{0, leftShift, true}, {0.1, leftShift, false}, {0.25, leftShift, true}, {0.05, leftShift, false}}, 1, 1},
        {"0.349 s", {{0, leftShift, true}, {0.1, leftShift, false}, {0.249, leftShift, true}, {0.05, leftShift, false}}, 1, 0},
        {"right shift twice", {{0, rightShift, true}, {0.1, rightShift, false}, {0.1, rightShift, true}, {0.1, rightShift, false}}, 1, 0},
        {"left then right", {{0, leftShift, true}, {0.05, leftShift, false}, {0.1, rightShift, true}, {0.05, rightShift, false}}, 0, 1},
        {"one tap", {{0, leftShift, true}, {0.1, leftShift, false}}, 0, 1},
        {"held past the window", {{0, leftShift, true}, {0.5, leftShift, false}}, 0, 0},
        {"with command held", {{0, leftCommand, true}, {0.05, leftShift, true}, {0.05, leftShift, false}, {0.05, leftShift, true}, {0.05, leftShift, false}, {0.05, leftCommand, false}}, 0, 0},
    };
    for (const Case& c : cases) {
        fired = singles = 0;
        auto monitor = doubleTap("DoubleShift");
        play(c.steps);
        advance(1.0);
        EXPECT_EQ(fired, c.doubles) << c.name;
        EXPECT_EQ(singles, c.singles) << c.name;
    }
}

// First press at t = 0 and release at 0.1, so the window closes at 0.35. The press at 0.351 opens
// a new window, and the press at 0.501 completes the double tap, firing on the press itself.
TEST_F(ModifierMonitorTest, ASecondPressJustOutsideTheWindowIsANewFirstTap) {
    auto monitor = doubleTap("DoubleShift");
    play({{0, key::leftShift, true}, {0.1, key::leftShift, false}});
    advance(0.25); // t = 0.35: the window closes, the first tap was single
    EXPECT_EQ(singles, 1);
    play({{0.001, key::leftShift, true}, {0.05, key::leftShift, false}});
    EXPECT_EQ(fired, 0);
    play({{0.1, key::leftShift, true}});
    EXPECT_EQ(fired, 1);
}

// Typing drops the pending first tap, so the next Shift tap starts over. stop then clears that tap
// and its timer, so no single tap follows.
TEST_F(ModifierMonitorTest, TypingBetweenThePressesCancelsTheDoubleTap) {
    auto monitor = doubleTap("DoubleShift");
    play({{0, key::leftShift, true}, {0.05, key::leftShift, false}});
    keyboard.keyDown(key::a, "a");
    keyboard.keyUp(key::a);
    play({{0.05, key::leftShift, true}, {0.05, key::leftShift, false}});
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(monitor->lastTapKeyCode, key::leftShift); // the second press is the new first tap
    monitor->stop();
    EXPECT_FALSE(monitor->lastTapKeyCode);
    EXPECT_FALSE(monitor->hasSingleTapTimer());
    advance(1.0);
    EXPECT_EQ(singles, 0);
}

TEST_F(ModifierMonitorTest, DoubleTapOnFnRecognisesPressesByTheFlag) {
    auto monitor = doubleTap("Double+Fn");
    play({{0, key::fn, true}, {0.05, key::fn, false}, {0.1, key::fn, true}, {0.05, key::fn, false}});
    EXPECT_EQ(fired, 1);
}

// Fires on the first release while exactly Command and Shift are down, on either side. Option held
// with them spoils the chord, but Option leaving first restores the exact set before the Command
// release.
TEST_F(ModifierMonitorTest, ChordFiresWhenTheFirstKeyOfTheExactSetIsReleased) {
    using namespace key;
    const std::vector<ScriptCase> cases = {
        {"command, shift, release shift", {{0, leftCommand, true}, {0.1, leftShift, true}, {0.1, leftShift, false}, {0.1, leftCommand, false}}, 1},
        {"sides do not matter", {{0, rightShift, true}, {0.1, rightCommand, true}, {0.1, rightCommand, false}, {0, rightShift, false}}, 1},
        {"option with them", {{0, leftOption, true}, {0, leftCommand, true}, {0, leftShift, true}, {0.1, leftCommand, false}, {0, leftShift, false}, {0, leftOption, false}}, 0},
        {"option joins, leaves first", {{0, leftCommand, true}, {0, leftShift, true}, {0, leftOption, true}, {0.1, leftOption, false}, {0, leftShift, false}, {0, leftCommand, false}}, 1},
        {"only command", {{0, leftCommand, true}, {0.1, leftCommand, false}}, 0},
    };
    for (const ScriptCase& c : cases) {
        fired = 0;
        auto monitor = chord("Command+Shift");
        play(c.steps);
        EXPECT_EQ(fired, c.fired) << c.name;
    }
}

// Typing "A" mid-chord does not spoil it. Once the Caps Lock tap has turned Caps Lock on, the same
// chord never engages.
TEST_F(ModifierMonitorTest, ChordIgnoresTypedKeysButNeverEngagesWithCapsLockOn) {
    auto monitor = chord("Command+Shift");
    keyboard.keyDown(key::leftCommand);
    keyboard.keyDown(key::leftShift);
    keyboard.keyDown(key::a, "A");
    keyboard.keyUp(key::a);
    keyboard.keyUp(key::leftShift);
    keyboard.keyUp(key::leftCommand);
    loop.runUntilIdle();
    EXPECT_EQ(fired, 1);

    play({{0, key::capsLock, true}, {0, key::capsLock, false}});
    play({{0, key::leftCommand, true}, {0.1, key::leftShift, true}, {0.1, key::leftShift, false}, {0, key::leftCommand, false}});
    EXPECT_EQ(fired, 1);
}

} // namespace
