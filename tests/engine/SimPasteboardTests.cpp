// The simulated pasteboard and editing applications: their fixture sections,
// state and commands.
#include "PasteWorld.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using platform::PasteboardItem;

namespace pt = platform::pasteboardtype;

namespace {

// PasteWorld supplies the desktop, pasteboard, editors, accessibility and command helpers that
// every test here uses.
struct SimPasteboardTest : ::testing::Test, PasteWorld {};

TEST_F(SimPasteboardTest, TheStateLoadsBackAsTheSameWorld) {
    loadDesktop("com.example.Notes");
    // The copy holds one flavour of each kind: an undelivered promise, hex bytes and text. The
    // fault count set next must also survive the round trip.
    command(R"({"op": "pasteboard-copy", "items": [{"flavours": [{"type": "public.tiff", "undelivered": true},
               {"type": "public.png", "hex": "00ff"}, {"type": "public.utf8-plain-text", "text": "caf\u00e9"}]}]})");
    command(R"({"op": "pasteboard-faults", "failWrites": 2})");
    const Json state = desktop.state();
    PasteWorld again;
    again.desktop.loadFixture(state);
    EXPECT_EQ(again.desktop.state(), state);
    // "00ff" decodes to the two bytes 0x00 and 0xff. The explicit length keeps the leading NUL in
    // the expected string.
    EXPECT_EQ(again.pasteboard.items()[0].flavours[1].data, std::string("\x00\xff", 2));
    // A copy counts as one change, the same as the single clear in the next test, and both leave
    // the count at 41.
    EXPECT_EQ(state["pasteboard"]["changeCount"], 41);
}

// The state is captured first so that each rejected fixture can be shown to leave the whole world
// as it was, and not just the section it named.
TEST_F(SimPasteboardTest, BadSectionsNameTheValueAndChangeNothing) {
    loadDesktop("com.example.Notes");
    const Json before = desktop.state();
    const struct {
        const char* fixture;
        const char* error;
    } cases[] = {
        {R"({"pasteboard": {"items": [{"flavours": [{"type": "t", "text": "a", "hex": "00"}]}]}})",
         "/pasteboard/items/0/flavours/0: expected exactly one of text, hex or \"undelivered\": true"},
        {R"({"pasteboard": {"items": [{"flavours": [{"type": "t", "hex": "0g"}]}]}})",
         "/pasteboard/items/0/flavours/0/hex: expected an even number of hexadecimal digits"},
        {R"({"pasteboard": {"failWrites": -1}})", "/pasteboard/failWrites: expected a count >= 0"},
        {R"({"editors": {"applications": [{"bundleId": "a"}, {"bundleId": "a"}]}})",
         "/editors/applications/1/bundleId: duplicate bundleId a"},
        {R"({"editors": {"applications": [{"bundleId": "a", "pasteDelayMs": -5}]}})",
         "/editors/applications/0/pasteDelayMs: expected a number of milliseconds >= 0"},
    };
    for (const auto& c : cases) {
        try {
            desktop.loadFixture(Json::parse(c.fixture));
            ADD_FAILURE() << c.fixture;
        } catch (const platform::sim::SimError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        EXPECT_EQ(desktop.state(), before) << c.fixture;
    }
    // Command payloads are checked too. Here the path is "/" because the fault lies in the
    // top-level members.
    EXPECT_EQ(command(R"({"op": "pasteboard-copy", "text": "a", "items": []})")["error"], "/: expected either items or text");
}

// With one write failure armed, the clear still takes ownership and returns 41, but the first
// setString is lost. Later writes add flavours to a single item without changing the count.
TEST_F(SimPasteboardTest, EveryClearIsAnOwnershipChangeAndFailedWritesChangeNothing) {
    loadDesktop("com.example.Notes");
    pasteboard.failNextWrites(1);
    EXPECT_EQ(pasteboard.clearContents(), 41);
    EXPECT_FALSE(pasteboard.setString("lost", pt::string));
    EXPECT_TRUE(pasteboard.items().empty());
    EXPECT_TRUE(pasteboard.setString("kept", pt::string));
    EXPECT_TRUE(pasteboard.setString("<p>kept</p>", pt::html)); // same item, second flavour
    ASSERT_EQ(pasteboard.items().size(), 1u);
    EXPECT_EQ(pasteboard.items()[0].flavours.size(), 2u);
    EXPECT_EQ(pasteboard.changeCount(), 41);
    // Only the next read is garbled, so a second read of the same type returns the real text
    // again.
    pasteboard.garbleNextReads(1);
    EXPECT_NE(pasteboard.string(pt::string), "kept");
    EXPECT_EQ(pasteboard.string(pt::string), "kept");
}

// In "Dear team, " location 5 with length 4 selects "team". The Command key stays down across both
// shortcuts, so adding Shift makes the V press a different shortcut, and nothing is pasted.
TEST_F(SimPasteboardTest, EditorsCopyTheSelectionAndIgnoreShortcutsWithOtherModifiers) {
    loadDesktop("com.example.Notes");
    command(R"({"op": "ax-select", "bundleId": "com.example.Notes", "element": "body", "location": 5, "length": 4})");
    command(R"({"op": "key-down", "keyCode": 55})");
    command(R"({"op": "key-down", "keyCode": 8})"); // Command+C
    EXPECT_EQ(pasteboard.string(pt::string), "team");
    command(R"({"op": "key-up", "keyCode": 8})");
    command(R"({"op": "key-down", "keyCode": 56})"); // Command+Shift+V is not a paste here
    command(R"({"op": "key-down", "keyCode": 9})");
    settle();
    EXPECT_TRUE(editors.pastes().empty());
    EXPECT_EQ(ax.text("com.example.Notes", "body"), "Dear team, ");
}

// When only PNG data is on the pasteboard, the paste is still recorded, but with no type read, and
// the body text is left alone.
TEST_F(SimPasteboardTest, APasteWithoutATypeTheEditorReadsInsertsNothing) {
    loadDesktop("com.example.Notes");
    pasteboard.userCopy({PasteboardItem{{{"public.png", std::string("\x89PNG")}}}});
    command(R"({"op": "key-down", "keyCode": 55})");
    command(R"({"op": "key-down", "keyCode": 9})");
    settle();
    ASSERT_EQ(editors.pastes().size(), 1u);
    EXPECT_FALSE(editors.pastes()[0].type);
    EXPECT_EQ(ax.text("com.example.Notes", "body"), "Dear team, ");
}

// Both the HTML and plain-text flavours are promises, while the transient flavour carries real,
// empty data. The provider logs each type it is asked for and only ever delivers plain text.
TEST_F(SimPasteboardTest, ALazyItemAsksItsProviderOnlyForTheTypesAReaderTakes) {
    loadDesktop("com.example.Notes");
    std::vector<std::string> asked;
    platform::PasteboardLazyItem lazy;
    lazy.item.flavours = {{std::string(pt::html), std::nullopt},
                          {std::string(pt::string), std::nullopt},
                          {std::string(pt::transient), std::string()}};
    lazy.provider = [&asked](std::string_view type) -> std::optional<std::string> {
        asked.emplace_back(type);
        if (type == pt::string) {
            return std::string("lazy words");
        }
        return std::nullopt; // promised HTML that never comes
    };
    pasteboard.clearContents();
    ASSERT_TRUE(pasteboard.writeLazyItem(lazy));
    EXPECT_EQ(pasteboard.string(pt::transient), ""); // real data: no request
    EXPECT_TRUE(asked.empty());

    command(R"({"op": "key-down", "keyCode": 55})");
    command(R"({"op": "key-down", "keyCode": 9})"); // the editor reads plain text only
    settle();
    // The paste asks for plain text twice and never for HTML.
    EXPECT_EQ(asked, (std::vector<std::string>{"public.utf8-plain-text", "public.utf8-plain-text"}));
    EXPECT_EQ(ax.text("com.example.Notes", "body"), "Dear team, lazy words");

    // Taking a snapshot asks for every promised flavour, which adds two more requests for a total
    // of 4. HTML, never delivered, stays null and is saved as `"undelivered": true`.
    const auto items = pasteboard.items(); // a snapshot asks for every promise
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].flavours[0].data, std::nullopt);
    EXPECT_EQ(items[0].flavours[1].data, "lazy words");
    const Json state = desktop.state();
    EXPECT_EQ(state["pasteboard"]["providerRequests"].size(), 4u);
    EXPECT_EQ(state["pasteboard"]["items"][0]["flavours"][0], (Json{{"type", "public.html"}, {"undelivered", true}}));
    PasteWorld again;
    again.desktop.loadFixture(state);
    EXPECT_EQ(again.desktop.state(), state);

    // A failed lazy write leaves the existing item in place.
    pasteboard.failNextWrites(1);
    EXPECT_FALSE(pasteboard.writeLazyItem(lazy));
    EXPECT_EQ(pasteboard.items().size(), 1u);
}

} // namespace
