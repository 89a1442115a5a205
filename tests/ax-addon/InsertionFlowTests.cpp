/*
 * Drives the insertion flow's insertDetailed on the simulated paste desktop under the manual
 * clock. Each test checks the reported result, the world time spent, any restores still pending
 * and the clipboard or field afterwards. The cases cover an application that shows only a window,
 * blind pastes whose restore time depends on the target, a fallback from an ignored accessibility
 * write to a paste, attributes put back after use, replacements that leave both clipboard and
 * keyboard alone, and formatted text left on the clipboard.
 */
#include "InsertionWorld.h"

namespace quenbry::ax_tests {
namespace {

using ax::InsertionResult;

// Folds a result into one comparable string. It starts with "ok METHOD" or "error CODE", using "?"
// when either is absent. The range follows as "[first,second]" when present, and " verified" is
// added when the result is verified, giving for example "ok CLIPBOARD_PASTED [11,5] verified".
std::string describe(const InsertionResult& r) {
    std::string out = r.success ? "ok " + r.method.value_or("?") : "error " + r.error.value_or("?");
    if (r.range) {
        out += " [" + std::to_string(r.range->first) + "," + std::to_string(r.range->second) + "]";
    }
    return out + (r.verified ? " verified" : "");
}

TEST(InsertionFlow, AWindowOnlyApplicationIsAskedOnceAndItsVerdictHonoured) {
    // Runs once with an application that reads the pasteboard on Command+V and once with one that
    // never reads it.
    for (const bool pastes : {true, false}) {
        InsertionWorld world;
        world.load("com.example.Canvas", [pastes](Json& f) { addWindowOnlyApp(f, "com.example.Canvas", 530, pastes); });
        const InsertionResult result = world.flow.insertDetailed("hello", false, std::nullopt, false);
        EXPECT_EQ(describe(result), pastes ? "ok CLIPBOARD_PASTED verified" : "error NO_FOCUSED_FIELD") << pastes;
        // The bundle id is reported lower-cased, although it was loaded as "com.example.Canvas".
        EXPECT_EQ(result.appBundleId, "com.example.canvas");
        // Settle, then until the application reads (at once) or the whole consume wait.
        EXPECT_DOUBLE_EQ(world.elapsedMs(), pastes ? 85 : 340) << pastes;
        // Restored at once, or the text left for the user; no restore waits.
        EXPECT_EQ(world.restores.pending(), 0u);
        if (pastes) {
            EXPECT_EQ(world.pasteboard.items(), world.userClipboard);
        } else {
            // With no reader, the pasteboard holds a single item whose only type is plain text
            // "hello".
            EXPECT_EQ(world.pasteboard.items(),
                      (std::vector<platform::PasteboardItem>{{{{std::string(platform::pasteboardtype::string), "hello"}}}}));
        }
    }
}

TEST(InsertionFlow, ABlindPasteRestoresLaterWithTheTargetsTimings) {
    struct Case {
        const char* bundleId;
        const char* expected;
        double returnsAfterMs; // settle and the wait for the read
        double restoredAfterMs; // the consume wait and the restore delay after the wait ended
    };
    // The mail composer exposes a web area that takes no selected text; the
    // browser's page holds text of its own. Chromium reads 300 ms after the
    // shortcut, the mail composer at once.
    const Case cases[] = {
        {"com.apple.mail", "ok CLIPBOARD_PASTED verified", 85, 85 + 260 + 650},
        {"org.chromium.Chromium", "ok CLIPBOARD_PASTED verified", 440, 440 + 480 + 2000},
    };
    // Mail returns at 85 ms, and its restore falls at 85 + 260 + 650 = 995 ms. Chromium returns at
    // 440 ms, and its restore falls at 440 + 480 + 2000 = 2920 ms.
    for (const Case& c : cases) {
        InsertionWorld world;
        // This edit runs for both cases. It adds Mail as a pasting application focused on an empty
        // web area. It also strips the browser page of its focused element and children and gives
        // the page a value of its own.
        world.load(c.bundleId, [](Json& f) {
            f["workspace"]["applications"].push_back({{"bundleId", "com.apple.mail"}, {"name", "Mail"}, {"pid", 531}});
            f["accessibility"]["applications"]["com.apple.mail"] = Json::parse(
                R"({"focus": "page", "windows": [{"id": "window", "role": "AXWindow", "children": [{"id": "page", "role": "AXWebArea"}]}]})");
            f["editors"]["applications"].push_back({{"bundleId", "com.apple.mail"}});
            // The browser's compose field is not exposed: only the page is.
            Json& page = f["accessibility"]["applications"]["org.chromium.Chromium"]["windows"][0]["children"][0];
            page.erase("focusedElement");
            page["children"] = Json::array();
            page["value"] = "Dear team, ";
        });
        const InsertionResult result = world.flow.insertDetailed("hello", false, std::nullopt, false);
        EXPECT_EQ(describe(result), c.expected) << c.bundleId;
        EXPECT_DOUBLE_EQ(world.elapsedMs(), c.returnsAfterMs) << c.bundleId;
        // Exactly one restore is still queued when the call returns, so the pasted text is still
        // on the pasteboard at this point.
        EXPECT_EQ(world.restores.pending(), 1u) << c.bundleId;
        const double untilRestore = c.restoredAfterMs - world.elapsedMs();
        // Advances to 1 ms before the restore time, where the pasted text must still be there; the
        // next 1 ms brings the user's clipboard back. For Mail that is 995 − 85 = 910 ms in total.
        world.clock.advance(runtime::Seconds((untilRestore - 1) / 1000.0));
        EXPECT_NE(world.pasteboard.items(), world.userClipboard) << c.bundleId;
        world.clock.advance(runtime::Seconds(0.001));
        EXPECT_EQ(world.pasteboard.items(), world.userClipboard) << c.bundleId;
    }
}

TEST(InsertionFlow, AnIgnoredAccessibilityWriteFallsBackToAPasteAfterThreeChecks) {
    InsertionWorld world;
    world.load("com.example.Pad");
    const InsertionResult result = world.flow.insertDetailed("hello", false, std::nullopt, false);
    // The range [11,5] puts "hello" right after the 11 units of "Dear team, ".
    EXPECT_EQ(describe(result), "ok CLIPBOARD_PASTED [11,5] verified");
    // Three accessibility checks 40 ms apart take 120 ms, and the 80 ms paste settle follows, for
    // 200 ms in all.
    EXPECT_DOUBLE_EQ(world.elapsedMs(), 3 * 40 + 80);
    // One further second covers both the paste reaching the field and the delayed restore of the
    // clipboard.
    world.clock.advance(runtime::Seconds(1));
    EXPECT_EQ(world.sim.text("com.example.Pad", "body"), "Dear team, hello");
    EXPECT_EQ(world.pasteboard.items(), world.userClipboard);
}

TEST(InsertionFlow, TheAttributesSwitchedOnArePutBack) {
    InsertionWorld world;
    world.load("com.example.Chatter", [](Json& f) {
        Json& app = f["accessibility"]["applications"]["com.example.Chatter"];
        // The composer stays hidden until AXManualAccessibility is set. Afterwards the attribute
        // must read false again.
        app["expandsWith"] = Json::array({"AXManualAccessibility"});
        app["windows"][0]["children"][0]["hiddenUntilExpanded"] = true;
    });
    const InsertionResult result = world.flow.insertDetailed("hello", false, std::nullopt, false);
    EXPECT_EQ(describe(result), "ok AX_INSERTED [11,5] verified");
    EXPECT_EQ(world.sim.text("com.example.Chatter", "composer"), "Dear team, hello");
    EXPECT_EQ(world.sim.applicationAttribute("com.example.Chatter", "AXManualAccessibility"), platform::AXValue(false));
}

TEST(InsertionFlow, AReplacementNeverTouchesTheClipboardOrTheKeyboard) {
    // A request at 5 with length 4 covers "team" in "Dear team, " and is inserted. With length 5
    // the result is FAILED and the text stays unchanged.
    for (const std::int64_t length : {4, 5}) {
        InsertionWorld world;
        world.load("com.example.Notes");
        world.keyboard.clearReceived();
        // The key log is cleared and the change count noted, so that any later pasteboard write or
        // keystroke would show up.
        const std::int64_t changeCount = world.pasteboard.changeCount();
        const InsertionResult result = world.flow.insertDetailed("crew", false, ax::ReplaceRequest{5, length, std::nullopt, "t", "m"}, false);
        EXPECT_EQ(describe(result), length == 4 ? "ok AX_INSERTED [5,4] verified" : "error FAILED") << length;
        EXPECT_EQ(world.sim.text("com.example.Notes", "body"), length == 4 ? "Dear crew, " : "Dear team, ");
        // Three seconds pass any delayed restore; the change count must still be the one noted
        // before the call.
        world.clock.advance(runtime::Seconds(3));
        EXPECT_EQ(world.pasteboard.changeCount(), changeCount);
        EXPECT_TRUE(world.keyboard.received().empty());
    }
}

// Formatted text with no field to go to is left on the clipboard: its HTML
// and plain text carry no carriage return of a "\r\r\n" line ending.
TEST(InsertionFlow, FormattedTextLeftForTheUserKeepsNoCarriageReturnOfItsLineEndings) {
    InsertionWorld world;
    world.load("com.example.Viewer");
    const InsertionResult result =
        world.flow.insertDetailed("Plan *today*\r\r\nthen **ship**\r\r\n- a\r\r\n- b", false, std::nullopt, false);
    EXPECT_EQ(describe(result), "error NO_FOCUSED_FIELD");
    const auto items = world.pasteboard.items();
    ASSERT_EQ(items.size(), 1u);
    const auto plain = items[0].data(platform::pasteboardtype::string);
    const auto html = items[0].data(platform::pasteboardtype::html);
    ASSERT_TRUE(plain && html);
    // The plain text loses the emphasis and list marks, and each "\r\r\n" becomes a single "\n".
    EXPECT_EQ(*plain, "Plan today\nthen ship\na\nb");
    EXPECT_NE(html->find("Plan <em>today</em><br>then <strong>ship</strong><br><ul><li>a</li><li>b</li></ul>"),
              std::string::npos)
        << *html;
    // No carriage return may remain anywhere in the HTML.
    EXPECT_EQ(html->find('\r'), std::string::npos) << *html;
}

} // namespace
} // namespace quenbry::ax_tests
