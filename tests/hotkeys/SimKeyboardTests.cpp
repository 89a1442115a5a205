/*
 * Exercises a simulated keyboard inside a simulated desktop, where a physical key press goes
 * through event taps, then monitors, and then reaches the frontmost application, whose deliveries
 * are recorded in received(). The fixture builds the clock, main loop, desktop, accessibility and
 * keyboard in declaration order, each one using those before it, and launches an editor that
 * receives the keys. Tests drive keys either directly or through JSON command lines. They read the
 * outcome back through received(), isKeyDown() and modifierFlags(). Posted events arrive only once
 * the manual clock advances the loop.
 */
#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimKeyboard.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::platform;
using namespace quenbry::platform::sim;

namespace {

// Pid the keyboard treats as its own: posted events are stamped with it, and local monitors run
// only when it is frontmost. It differs from the editor's pid, so events reaching the editor count
// as another application's.
constexpr int kOwnPid = 42;
constexpr int kEditorPid = 501;
constexpr std::uint16_t kA = 0;
constexpr std::uint16_t kF13 = 105;
constexpr std::uint16_t kLeftOption = 58;
constexpr std::uint16_t kRightOption = 61;
constexpr std::uint16_t kFn = 63;
// Masks combine with bitwise OR; a tap or monitor given kKeys ignores flagsChanged events, and one
// given kFlags ignores key presses.
constexpr InputEventMask kKeys = eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp);
constexpr InputEventMask kFlags = eventMaskBit(InputEventType::flagsChanged);

struct SimKeyboardTest : ::testing::Test {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    // The desktop takes ownership of each component and hands back a reference; accessibility is
    // declared before keyboard so its address exists when the keyboard is built with it.
    SimAccessibility& accessibility = desktop.add(std::make_unique<SimAccessibility>(desktop));
    SimKeyboard& keyboard = desktop.add(std::make_unique<SimKeyboard>(desktop, kOwnPid, &accessibility));

    // Each test starts with the editor launched this way, and the assertions expect it (pid 501,
    // bundle com.example.editor) to receive the keys.
    SimKeyboardTest() { desktop.workspace().launch({"com.example.editor", "Editor", kEditorPid}, true); }

    // Key codes of every recorded delivery in arrival order, for compact comparisons.
    std::vector<std::uint16_t> receivedKeys() const {
        std::vector<std::uint16_t> keys;
        for (const auto& r : keyboard.received()) {
            keys.push_back(r.event.keyCode);
        }
        return keys;
    }
    // Sends one JSON command line to the desktop and parses the JSON reply, so tests can check
    // both ok and error answers.
    Json run(const std::string& line) { return Json::parse(desktop.handleLine(line)); }
};

TEST_F(SimKeyboardTest, ASwallowedEventReachesNoMonitorAndNoApplication) {
    // The tap drops only F13 and returns every other event unchanged.
    auto tap = keyboard.createEventTap(EventTapLocation::session, kKeys, [](const InputEvent& e) -> std::optional<InputEvent> {
        if (e.keyCode == kF13) {
            return std::nullopt;
        }
        return e;
    });
    ASSERT_TRUE(tap);
    // Taps start disabled (the unenabled tap in the ordering test never runs), so this one must be
    // switched on before any key is pressed.
    tap->setEnabled(true);
    std::vector<std::uint16_t> seen;
    keyboard.addGlobalMonitor(kKeys, [&](const InputEvent& e) { seen.push_back(e.keyCode); });

    // A swallowed press has no receiver pid and skips the global monitor, so seen ends up holding
    // only kA.
    const auto swallowed = keyboard.keyDown(kF13);
    EXPECT_TRUE(swallowed.swallowed);
    EXPECT_FALSE(swallowed.receiverPid);
    const auto passed = keyboard.keyDown(kA, "a");
    EXPECT_FALSE(passed.swallowed);
    EXPECT_EQ(passed.receiverPid, kEditorPid);

    EXPECT_EQ(seen, (std::vector<std::uint16_t>{kA}));
    ASSERT_EQ(keyboard.received().size(), 1u);
    EXPECT_EQ(keyboard.received()[0].bundleId, "com.example.editor");
    EXPECT_EQ(keyboard.received()[0].event.characters, "a");
    EXPECT_TRUE(keyboard.isKeyDown(kF13)); // physically down all the same
}

TEST_F(SimKeyboardTest, TapsRunHardwareLevelFirstThenNewestFirstAndMayChangeTheEvent) {
    std::vector<std::string> order;
    auto tagging = [&](std::string name) {
        return [&order, name](const InputEvent& e) -> std::optional<InputEvent> {
            order.push_back(name);
            InputEvent changed = e;
            changed.characters += name;
            return changed;
        };
    };
    // Creation order matters within a location: S2, made after S1, runs before it, while the hid
    // tap H runs ahead of both.
    auto oldSession = keyboard.createEventTap(EventTapLocation::session, kKeys, tagging("S1"));
    auto newSession = keyboard.createEventTap(EventTapLocation::session, kKeys, tagging("S2"));
    auto hid = keyboard.createEventTap(EventTapLocation::hid, kKeys, tagging("H"));
    // This tap listens only for flagsChanged, so F is absent from the order for a key press.
    auto flagsOnly = keyboard.createEventTap(EventTapLocation::hid, kFlags, tagging("F"));
    for (auto* tap : {oldSession.get(), newSession.get(), hid.get(), flagsOnly.get()}) {
        tap->setEnabled(true);
    }
    // Never enabled, so it runs for no event.
    auto disabled = keyboard.createEventTap(EventTapLocation::hid, kKeys, tagging("off"));

    keyboard.keyDown(kA, "a");
    EXPECT_EQ(order, (std::vector<std::string>{"H", "S2", "S1"}));
    // Each tap gets the event as the previous tap changed it: "a" + "H" + "S2" + "S1" gives
    // "aHS2S1".
    EXPECT_EQ(keyboard.received().at(0).event.characters, "aHS2S1");

    newSession.reset(); // destroying a tap removes it
    order.clear();
    keyboard.keyUp(kA);
    // With S2 destroyed, the chain is H then S1.
    EXPECT_EQ(order, (std::vector<std::string>{"H", "S1"}));
}

// An untrusted process gets a null tap rather than a disabled one, and the result follows the
// trust setting at the time of creation.
TEST_F(SimKeyboardTest, TapsNeedAccessibilityTrust) {
    accessibility.setTrusted(false);
    EXPECT_FALSE(keyboard.createEventTap(EventTapLocation::session, kKeys, [](const InputEvent& e) { return e; }));
    accessibility.setTrusted(true);
    EXPECT_TRUE(keyboard.createEventTap(EventTapLocation::session, kKeys, [](const InputEvent& e) { return e; }));
}

TEST_F(SimKeyboardTest, LocalMonitorsSeeOnlyEventsForThisProcessAndMayDropThem) {
    std::vector<std::string> seen;
    keyboard.addGlobalMonitor(kKeys, [&](const InputEvent&) { seen.push_back("global"); });
    keyboard.addLocalMonitor(kKeys, [&](const InputEvent&) -> std::optional<InputEvent> {
        seen.push_back("local");
        return std::nullopt;
    });
    // The editor, not pid 42, is frontmost, so only the global monitor runs.
    keyboard.keyDown(kA);
    EXPECT_EQ(seen, (std::vector<std::string>{"global"}));

    // Launching an application with kOwnPid makes this process the receiver of the next key.
    desktop.workspace().launch({"com.quenbry.widget", "Widget", kOwnPid}, true);
    seen.clear();
    // Now only the local monitor runs, and its nullopt is reported as a swallowed key.
    EXPECT_TRUE(keyboard.keyUp(kA).swallowed);
    EXPECT_EQ(seen, (std::vector<std::string>{"local"}));
}

TEST_F(SimKeyboardTest, AMonitorRemovedDuringADeliveryIsNotCalled) {
    EventMonitors::MonitorId second = 0;
    int secondCalls = 0;
    // The first monitor removes the second while the same press is still being delivered. second
    // is captured by reference, so by then it holds the id assigned on the next line.
    keyboard.addGlobalMonitor(kKeys, [&](const InputEvent&) { keyboard.removeMonitor(second); });
    second = keyboard.addGlobalMonitor(kKeys, [&](const InputEvent&) { ++secondCalls; });
    keyboard.keyDown(kA);
    // Removal takes effect inside the delivery already in progress.
    EXPECT_EQ(secondCalls, 0);
    keyboard.removeMonitor(second); // again: nothing happens
}

TEST_F(SimKeyboardTest, ModifierKeysChangeTheFlagsWordWithTheirSideBits) {
    std::vector<std::pair<std::uint16_t, std::uint64_t>> events;
    keyboard.addGlobalMonitor(kFlags, [&](const InputEvent& e) { events.emplace_back(e.keyCode, e.flags); });
    keyboard.keyDown(kRightOption);
    keyboard.keyDown(kLeftOption);
    keyboard.keyUp(kRightOption);
    keyboard.keyDown(kFn);
    // Right option gives 0x80040, and left adds 0x20 for 0x80060. Releasing right drops 0x40 but
    // keeps 0x80000 because left is still down, leaving 0x80020. fn then adds 0x800000 for
    // 0x880020.
    EXPECT_EQ(events, (std::vector<std::pair<std::uint16_t, std::uint64_t>>{
                          {kRightOption, 0x80040}, {kLeftOption, 0x80060}, {kRightOption, 0x80020}, {kFn, 0x880020}}));
    EXPECT_EQ(keyboard.modifierFlags(), 0x880020u);
    // For modifiers, pressing a key already down or releasing one already up throws SimError; an
    // ordinary key pressed twice repeats instead, as the next test shows.
    EXPECT_THROW(keyboard.keyDown(kFn), SimError);
    EXPECT_THROW(keyboard.keyUp(kRightOption), SimError);
}

TEST_F(SimKeyboardTest, CapsLockTogglesOnItsPressAndRepeatsComeFromHeldKeys) {
    // Key 57 pressed and released leaves kAlphaShift set, and the pair records just one
    // flagsChanged delivery.
    keyboard.keyDown(57);
    keyboard.keyUp(57);
    EXPECT_EQ(keyboard.modifierFlags(), eventflags::kAlphaShift);
    keyboard.keyDown(kA, "A");
    // A second press of a held ordinary key is delivered as an autorepeat rather than rejected,
    // and it carries the locked flag.
    keyboard.keyDown(kA, "A");
    ASSERT_EQ(keyboard.received().size(), 3u);
    EXPECT_EQ(keyboard.received()[0].event.type, InputEventType::flagsChanged);
    EXPECT_FALSE(keyboard.received()[1].event.isAutorepeat);
    EXPECT_TRUE(keyboard.received()[2].event.isAutorepeat);
    EXPECT_EQ(keyboard.received()[2].event.flags, eventflags::kAlphaShift);
}

TEST_F(SimKeyboardTest, AMissedReleaseChangesThePhysicalStateWithoutAnyEvent) {
    keyboard.keyDown(kFn);
    keyboard.clearReceived();
    // Changes the physical state with no event to any tap, monitor or application, so the flags
    // word falls back to zero silently.
    keyboard.missRelease(kFn);
    EXPECT_FALSE(keyboard.isKeyDown(kFn));
    EXPECT_EQ(keyboard.modifierFlags(), 0u);
    EXPECT_TRUE(keyboard.received().empty());
    // A second missed release throws because fn is no longer down.
    EXPECT_THROW(keyboard.missRelease(kFn), SimError);
}

TEST_F(SimKeyboardTest, ADisabledTapIsToldAndStaysOffUntilReEnabled) {
    int swallowedByTap = 0;
    std::vector<InputEventType> notices;
    // Declared before the callback so the lambda can capture it by reference and re-enable its own
    // tap.
    std::unique_ptr<EventTap> tap;
    bool reEnable = true;
    tap = keyboard.createEventTap(EventTapLocation::session, kKeys, [&](const InputEvent& e) -> std::optional<InputEvent> {
        // Disable notices are delivered to the tap itself and passed on by returning them; every
        // other key is swallowed and counted.
        if (e.type == InputEventType::tapDisabledByTimeout || e.type == InputEventType::tapDisabledByUserInput) {
            notices.push_back(e.type);
            if (reEnable) {
                tap->setEnabled(true);
            }
            return e;
        }
        ++swallowedByTap;
        return std::nullopt;
    });
    tap->setEnabled(true);

    // The command reports one tap disabled. Because the callback re-enabled the tap from inside
    // the notice, it is on again and swallows the next press.
    EXPECT_EQ(run(R"({"op":"disable-taps","reason":"user-input"})")["disabled"], 1);
    EXPECT_TRUE(tap->isEnabled());
    keyboard.keyDown(kA);
    EXPECT_EQ(swallowedByTap, 1);

    reEnable = false;
    // Without the re-enable the tap stays off, so the release reaches the editor. Since the
    // earlier press was swallowed, that release is the editor's only delivery.
    EXPECT_EQ(keyboard.disableTaps(InputEventType::tapDisabledByTimeout), 1);
    EXPECT_FALSE(tap->isEnabled());
    keyboard.keyUp(kA);
    EXPECT_EQ(swallowedByTap, 1);
    EXPECT_EQ(receivedKeys(), (std::vector<std::uint16_t>{kA}));
    EXPECT_EQ(notices, (std::vector<InputEventType>{InputEventType::tapDisabledByUserInput,
                                                    InputEventType::tapDisabledByTimeout}));
}

TEST_F(SimKeyboardTest, PostedEventsArriveInOrderStampedWithThePostersPid) {
    std::vector<int> tapSources;
    // A hid tap on both keys and flags records the sourcePid of every posted event.
    auto tap = keyboard.createEventTap(EventTapLocation::hid, kKeys | kFlags, [&](const InputEvent& e) {
        tapSources.push_back(e.sourcePid);
        return std::optional<InputEvent>(e);
    });
    tap->setEnabled(true);
    // Three posted events: key 9 down and up with "v", then key 0 down with é, all carrying the
    // command flag.
    for (auto [type, code, text] : {std::tuple{InputEventType::keyDown, std::uint16_t{9}, "v"},
                                    std::tuple{InputEventType::keyUp, std::uint16_t{9}, "v"},
                                    std::tuple{InputEventType::keyDown, std::uint16_t{0}, "\u00e9"}}) {
        InputEvent e;
        e.type = type;
        e.keyCode = code;
        e.flags = eventflags::kCommand;
        e.characters = text;
        keyboard.post(e);
    }
    EXPECT_TRUE(keyboard.received().empty()); // not yet: posting is asynchronous
    // Advancing the manual clock by one millisecond lets the main loop deliver all three, in
    // posting order.
    clock.advance(runtime::Seconds(0.001));
    ASSERT_EQ(keyboard.received().size(), 3u);
    EXPECT_EQ(receivedKeys(), (std::vector<std::uint16_t>{9, 9, 0}));
    EXPECT_EQ(keyboard.received()[2].event.characters, "\u00e9");
    EXPECT_EQ(keyboard.received()[1].event.type, InputEventType::keyUp);
    EXPECT_EQ(keyboard.received()[0].event.flags, eventflags::kCommand);
    // Posted events are stamped with the poster's pid, 42, whereas the physical press in the state
    // dump below carries sourcePid 0.
    EXPECT_EQ(tapSources, (std::vector<int>{kOwnPid, kOwnPid, kOwnPid}));
    EXPECT_FALSE(keyboard.isKeyDown(9));
}

TEST_F(SimKeyboardTest, CommandsDriveTheKeysAndTheStateLoadsBack) {
    // Key code 61 is kRightOption; the reply names the receiving pid 501.
    EXPECT_EQ(run(R"({"op":"key-down","keyCode":61})"), Json::parse(R"({"ok":true,"swallowed":false,"receivedBy":501})"));
    EXPECT_EQ(run(R"({"op":"key-down","keyCode":0,"characters":"a"})")["ok"], true);
    // After the missed release key 0 is no longer down, so the following key-up is refused with an
    // error message.
    EXPECT_EQ(run(R"({"op":"missed-release","keyCode":0})")["ok"], true);
    EXPECT_EQ(run(R"({"op":"key-up","keyCode":0})")["error"], "key 0 is not down");
    // 70000 exceeds the 16-bit key code range, and the error names the offending field.
    EXPECT_EQ(run(R"({"op":"key-down","keyCode":70000})")["error"], "/keyCode: expected a key code from 0 to 65535");
    // An unrecognised reason gives ok false.
    EXPECT_EQ(run(R"({"op":"disable-taps","reason":"later"})")["ok"], false);

    const Json state = desktop.state()["keyboard"];
    // Only 61 is still down; the missed-release command took key 0 up.
    EXPECT_EQ(state["keysDown"], Json::parse("[61]"));
    // flags 524352 is 0x80040, the word with right option held when a was pressed; sourcePid 0
    // marks a physical press.
    EXPECT_EQ(state["received"][1], Json::parse(R"({"pid":501,"bundleId":"com.example.editor","type":"keyDown",
        "keyCode":0,"flags":524352,"characters":"a","autorepeat":false,"sourcePid":0})"));

    SimDesktop other{loop};
    auto& copy = other.add(std::make_unique<SimKeyboard>(other, kOwnPid));
    // Loading the saved section into a fresh desktop reproduces the same state and restores key 61
    // as held, with its modifier word 0x80040.
    other.loadFixture(Json{{"keyboard", state}});
    EXPECT_EQ(other.state()["keyboard"], state);
    EXPECT_TRUE(copy.isKeyDown(kRightOption));
    EXPECT_EQ(copy.modifierFlags(), 0x80040u);
}

TEST_F(SimKeyboardTest, ABadSectionNamesTheValueAndChangesNothing) {
    keyboard.keyDown(kFn);
    // The snapshot is taken with fn down, so a failed load that reset the keyboard would change
    // it.
    const Json before = desktop.state();
    for (const char* section : {R"({"keysDown": [63, "x"]})", R"({"received": [{"pid": 1, "type": "click", "keyCode": 1}]})",
                                R"({"capsLock": 1})", R"({"pressed": []})"}) {
        // Each section is malformed in one value, and every one must throw SimError.
        EXPECT_THROW(desktop.loadFixture(Json{{"keyboard", Json::parse(section)}}), SimError) << section;
    }
    // No failed load applies any part of its section.
    EXPECT_EQ(desktop.state(), before);
}

TEST_F(SimKeyboardTest, ReceiveListenersHearWhatApplicationsGet) {
    std::vector<std::string> heard;
    // Listeners see each delivery together with its receiving application; once removed, the
    // listener misses the release.
    const auto id = keyboard.addReceiveListener(
        [&](const RunningApplication& app, const InputEvent& e) { heard.push_back(app.bundleIdentifier + ":" + e.characters); });
    keyboard.keyDown(kA, "a");
    keyboard.removeReceiveListener(id);
    keyboard.keyUp(kA);
    EXPECT_EQ(heard, (std::vector<std::string>{"com.example.editor:a"}));
}

} // namespace
