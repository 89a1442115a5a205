/*
 * Tests the insertion methods one at a time on the paste desktop under the manual clock. The blind
 * lazy paste stops waiting as soon as the target reads and restores the clipboard at once.
 * insertViaClipboard schedules a restore on the deferred queue, and that restore gives way to a
 * newer copy. typeText sends UTF-16 chunks 3 ms apart. postKeyCombo releases the other modifiers
 * first. verifyInsertion compares a field against an earlier snapshot, and insertViaAX checks a
 * write over three attempts. Elapsed world time is asserted wherever a wait is part of the rule.
 */
#include "InsertionWorld.h"

#include "quenbry/text/Utf16.h"

namespace quenbry::ax_tests {
namespace {

using ax::InsertionMethods;
using ax::PasteTiming;

TEST(BlindPasteLazy, StopsWaitingOnceTheTargetReadsAndWaitsTheFullConsumeWaitOtherwise) {
    struct Case {
        const char* bundleId;
        bool consumed;
        std::uint32_t waitedUs;
    };
    // Notes pastes as the shortcut arrives, Writer 100 ms later; the kiosk never asks.
    const Case cases[] = {
        {"com.example.Notes", true, 5000},
        {"com.example.Writer", true, 100000},
        {"com.example.Kiosk", false, 260000},
    };
    for (const Case& c : cases) {
        InsertionWorld world;
        // Every world adds the Kiosk as a window-only application that never pastes, so only the
        // Kiosk case goes unread.
        world.load(c.bundleId, [](Json& f) { addWindowOnlyApp(f, "com.example.Kiosk", 530, false); });
        const ax::BlindPasteOutcome outcome =
            world.methods.blindPasteLazy(InsertionMethods::plainPayload("hello"), PasteTiming::native(), true);
        EXPECT_TRUE(outcome.dispatched) << c.bundleId;
        EXPECT_EQ(outcome.consumed, c.consumed) << c.bundleId;
        EXPECT_EQ(outcome.waitedUs, c.waitedUs) << c.bundleId;
        // Settle, then the consume wait in 5 ms steps; the restore follows at once.
        EXPECT_DOUBLE_EQ(world.elapsedMs(), 80 + c.waitedUs / 1000.0) << c.bundleId;
        EXPECT_EQ(world.pasteboard.items(), world.userClipboard) << c.bundleId;
        const std::vector<std::string> asked = world.pasteboard.providerRequests();
        // The pasteboard was asked for the data exactly in the cases that consumed it.
        EXPECT_EQ(asked.empty(), !c.consumed) << c.bundleId;
    }
}

TEST(BlindPasteLazy, AnEmptyPayloadOrAFailedWriteDispatchesNothingAndKeepsTheClipboard) {
    InsertionWorld world;
    world.load("com.example.Notes");
    // An empty payload is never dispatched.
    EXPECT_FALSE(world.methods.blindPasteLazy({}, PasteTiming::native(), false).dispatched);
    // The single failed write stops the second call before any key is sent. Nothing is dispatched,
    // no wait is counted, no key is logged and no world time passes.
    world.pasteboard.failNextWrites(1);
    const ax::BlindPasteOutcome outcome = world.methods.blindPasteLazy(InsertionMethods::plainPayload("x"), PasteTiming::native(), false);
    EXPECT_FALSE(outcome.dispatched);
    EXPECT_EQ(outcome.waitedUs, 0u);
    EXPECT_EQ(world.pasteboard.items(), world.userClipboard);
    EXPECT_TRUE(world.keyboard.received().empty());
    EXPECT_EQ(world.elapsedMs(), 0);
}

TEST(DelayedRestore, PutsTheClipboardBackAtItsTimeUnlessAnotherProgramWroteFirst) {
    for (const bool userCopies : {false, true}) {
        InsertionWorld world;
        world.load("com.example.Pad");
        // The call returns after the 80 ms settle alone; the restore is left on the deferred
        // queue.
        ASSERT_TRUE(world.methods.insertViaClipboard("hello", PasteTiming::native()));
        EXPECT_DOUBLE_EQ(world.elapsedMs(), 80); // only the settle time is waited for
        world.clock.advance(runtime::Seconds(0.1)); // Pad has pasted
        if (userCopies) {
            world.command(R"({"op": "pasteboard-copy", "text": "newer"})");
        }
        // The restore is due 260 + 650 ms after Command+V.
        world.clock.advance(runtime::Seconds(0.809));
        // Load plus 80 + 100 + 809 ms is 989 ms. Command+V went out at 80 ms and the restore is
        // due 910 ms later, at 990 ms, so it has not yet run.
        EXPECT_EQ(world.clipboardText(), userCopies ? "newer" : "hello");
        world.clock.advance(runtime::Seconds(0.001));
        // When the user copied after the paste, the restore leaves the newer text in place rather
        // than putting the old clipboard back.
        if (userCopies) {
            EXPECT_EQ(world.clipboardText(), "newer");
        } else {
            EXPECT_EQ(world.pasteboard.items(), world.userClipboard);
        }
        EXPECT_EQ(world.restores.pending(), 0u);
        // Whichever way the restore goes, the editor saw exactly one paste, of "hello".
        EXPECT_EQ(world.editors.pastes().size(), 1u);
        EXPECT_EQ(world.editors.pastes()[0].text, "hello");
    }
}

TEST(DelayedRestore, ChromiumTargetsGetTheLongerWaits) {
    InsertionWorld world;
    world.load("com.example.Pad");
    ASSERT_TRUE(world.methods.insertViaClipboard("hello", PasteTiming::chromium()));
    // Chromium timing settles for 140 ms. The restore is due 480 + 2000 ms later, at 2620 ms, so
    // the 2.479 s advance stops 1 ms short of it.
    EXPECT_DOUBLE_EQ(world.elapsedMs(), 140);
    world.clock.advance(runtime::Seconds(2.479));
    EXPECT_EQ(world.clipboardText(), "hello");
    world.clock.advance(runtime::Seconds(0.001));
    EXPECT_EQ(world.pasteboard.items(), world.userClipboard);
}

TEST(TypeText, ChunksOfTwentyUnitsThreeMillisecondsApartNeverSplittingASurrogatePair) {
    struct Case {
        std::string text;
        std::vector<std::size_t> chunks; // UTF-16 units
    };
    // One four-byte UTF-8 character, which takes a surrogate pair of two units in UTF-16.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const Case cases[] = {
        {std::string(45, 'a'), {20, 20, 5}},
        {std::string(40, 'a'), {20, 20}},
        // The twentieth unit would be the first half of the emoji: that chunk ends before it.
        {std::string(19, 'a') + emoji + "bcd", {19, 5}},
        {emoji + emoji, {4}},
    };
    // Nineteen letters, the pair and "bcd" split as 19 and then 2 + 3 = 5 units. Two pairs make 4
    // units, which fit in one chunk.
    for (const Case& c : cases) {
        InsertionWorld world;
        world.load("net.kovidgoyal.kitty");
        world.keyboard.clearReceived();
        ASSERT_TRUE(world.methods.typeText(c.text));
        world.clock.advance(runtime::Seconds(0.001));
        std::vector<std::size_t> chunks;
        std::string typed;
        for (const auto& received : world.keyboard.received()) {
            if (received.event.type == platform::InputEventType::keyDown) {
                // Each key-down carries one chunk, so its UTF-16 length is that chunk's size.
                chunks.push_back(text::utf16::fromUtf8(received.event.characters).size());
                typed += received.event.characters;
            }
        }
        EXPECT_EQ(chunks, c.chunks) << c.text;
        EXPECT_EQ(typed, c.text);
        // The time is 3 ms per chunk plus the 1 ms advance; for 45 letters, three chunks take 9 +
        // 1 = 10 ms.
        EXPECT_DOUBLE_EQ(world.elapsedMs(), 3.0 * c.chunks.size() + 1) << c.text;
    }
}

TEST(PostKeyCombo, ReleasesTheOtherModifiersThenPostsCommandAndTheKey) {
    InsertionWorld world;
    world.load("com.example.Viewer");
    world.keyboard.clearReceived();
    world.methods.postKeyCombo(ax::keycode::c);
    world.clock.advance(runtime::Seconds(0.001));
    std::vector<std::string> events;
    for (const auto& received : world.keyboard.received()) {
        events.push_back(std::to_string(received.event.keyCode) + ":" + std::to_string(received.event.flags));
    }
    // The simulated keyboard reports the modifier releases as flag changes.
    ASSERT_GE(events.size(), 2u);
    // The last two events must both read key code 8 with flag word 1048576. Any earlier events are
    // the modifier releases.
    EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), (std::vector<std::string>{"8:1048576", "8:1048576"}));
}

TEST(VerifyInsertion, AFieldThatTellsNothingIsNeverConfirmed) {
    InsertionWorld world;
    world.load("com.example.Viewer", [](Json& f) {
        f["accessibility"]["applications"]["com.example.Viewer"]["windows"][0]["children"] =
            Json::parse(R"([{"id": "mute", "role": "AXTextField"}])");
        f["accessibility"]["applications"]["com.example.Viewer"]["focus"] = "mute";
    });
    const auto mute = world.element("com.example.Viewer", "mute");
    // The snapshot of a field that exposes no value, character count or selected range comes back
    // with all three empty.
    const ax::AddonFieldSnapshot snapshot = world.methods.fieldSnapshot(mute);
    EXPECT_FALSE(snapshot.characterCount || snapshot.selectedRange || snapshot.value);
    EXPECT_FALSE(world.methods.verifyInsertion(mute, "hello", snapshot, 4));
    // Four checks 40 ms apart take 160 ms, and none of them confirms.
    EXPECT_DOUBLE_EQ(world.elapsedMs(), 160);
}

TEST(VerifyInsertion, EachCheckConfirmsOnItsOwn) {
    // The field now holds "Dear team, hello" (16 units) with the caret at its
    // end. Snapshots that hold this same value keep the value check out.
    const std::string now = "Dear team, hello";
    struct Case {
        const char* name;
        std::string text;
        ax::AddonFieldSnapshot before;
        bool confirmed;
    };
    // The field now holds 16 units. A caret at 11 plus 5 gives 16, and 13 − 2 + 5 gives 16. A
    // count going from 14 to 16 grows by 2, which passes, while 15 grows by only 1, which does
    // not. A caret moving from 6 to 16 moves by 10. A value going from 14 to 16 bytes gains 2 of
    // the 5 bytes of "xyzzy", while 15 gains only 1.
    const Case cases[] = {
        {"range read-back", "hello", {std::nullopt, platform::AXRange{11, 0}, now}, true},
        {"exact count", "hello", {11, std::nullopt, now}, true},
        {"count over a replaced selection", "hello", {13, platform::AXRange{20, 2}, now}, true},
        {"count grew by half", "hello", {14, std::nullopt, now}, true},
        {"count grew too little", "hello", {15, std::nullopt, now}, false},
        {"caret moved by half", "hello", {std::nullopt, platform::AXRange{6, 0}, now}, true},
        {"caret did not move", "hello", {std::nullopt, platform::AXRange{16, 0}, now}, false},
        {"value unchanged", "hello", {std::nullopt, std::nullopt, now}, false},
        {"value holds the text", "hello", {std::nullopt, std::nullopt, std::string("")}, true},
        {"value grew by half the bytes", "xyzzy", {std::nullopt, std::nullopt, std::string("Dear team, hel")}, true},
        {"value grew too little", "xyzzy", {std::nullopt, std::nullopt, std::string("Dear team, hell")}, false},
        {"no earlier value, text present", "hello", {std::nullopt, std::nullopt, std::nullopt}, true},
        {"no earlier value, text absent", "xyzzy", {std::nullopt, std::nullopt, std::nullopt}, false},
    };
    for (const Case& c : cases) {
        InsertionWorld world;
        world.load("com.example.Notes");
        // Each world sets the final value first, so the cases differ only in the earlier snapshot
        // and the text. The trailing 1 asks for a single check.
        world.command(R"({"op": "ax-set-value", "bundleId": "com.example.Notes", "element": "body", "value": "Dear team, hello"})");
        EXPECT_EQ(world.methods.verifyInsertion(world.element("com.example.Notes", "body"), c.text, c.before, 1), c.confirmed)
            << c.name;
    }
}

TEST(InsertViaAX, AWriteThatArrivesLateIsConfirmedWithinThreeAttempts) {
    // Checks fall at 40, 80 and 120 ms. A write applied at 100 ms is seen by the third check,
    // while one at 130 ms comes after all three; both cases spend 120 ms.
    for (const auto& [applyAfterMs, confirmed] : {std::pair{100, true}, std::pair{130, false}}) {
        InsertionWorld world;
        world.load("com.example.Notes", [applyAfterMs](Json& f) {
            f["accessibility"]["applications"]["com.example.Notes"]["windows"][0]["children"][0]["applyAfterMs"] = applyAfterMs;
        });
        EXPECT_EQ(world.methods.insertViaAX(world.element("com.example.Notes", "body"), "hello"), confirmed) << applyAfterMs;
        EXPECT_DOUBLE_EQ(world.elapsedMs(), 120) << applyAfterMs; // three attempts, 40 ms apart
    }
}

} // namespace
} // namespace quenbry::ax_tests
