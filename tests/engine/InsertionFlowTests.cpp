// The insertion flow in every kind of application: where the text lands, how
// often, and what the user's clipboard holds afterwards.
#include "PasteWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using textinsertion::InsertionVerification;
using textinsertion::TextInsertResult;
using textinsertion::TextRange;
using ::testing::ElementsAre;

namespace {

// Fixture for tests that need one world; the tests that loop over application kinds build a fresh
// PasteWorld per row instead.
struct InsertionFlowTest : ::testing::Test, PasteWorld {};

// 6 units for "hello ", 2 for the four-byte emoji and 6 for " world"; after the 11-unit prefix
// "Dear team, " this gives the expected TextRange{11, 14}.
const std::string kPlain = "hello \xF0\x9F\x98\x80 world"; // 14 UTF-16 units
// With the asterisks removed this becomes kMarkdownPlain: 9 units for "Plan for ", 2 for the emoji
// and 7 for " launch", hence the length 18 in TextRange{11, 18}.
const std::string kMarkdown = "**Plan** for \xF0\x9F\x9A\x80 launch";
const std::string kMarkdownPlain = "Plan for \xF0\x9F\x9A\x80 launch";

// One row of expectations per application: the outcome fields, the element whose text is read
// afterwards, and the pasted flavour to expect.
struct Kind {
    const char* bundleId;
    const char* element;
    TextInsertResult result;
    std::optional<TextRange> range;
    InsertionVerification verification;
    const char* pastedType; // the flavour the application read; null: no paste
};

// Outcomes report the bundle id in lower case, so the row's id is folded byte by byte before
// comparing; the unsigned char parameter keeps negative values away from tolower.
std::string lowerCased(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Checks the outcome, then lets the world settle so late pastes and clipboard restores run before
// the field and clipboard are inspected; the field must hold the prefix plus the text exactly
// once.
void expectLandedOnce(PasteWorld& w, const Kind& k, const std::string& prefix, const std::string& shown,
                      const textinsertion::TextInsertOutcome& outcome) {
    EXPECT_EQ(outcome.result, k.result) << k.bundleId;
    EXPECT_EQ(outcome.appBundleId, lowerCased(k.bundleId)) << k.bundleId;
    EXPECT_EQ(outcome.range, k.range) << k.bundleId;
    EXPECT_EQ(outcome.verification, k.verification) << k.bundleId;
    w.settle();
    EXPECT_EQ(w.ax.text(k.bundleId, k.element), prefix + shown) << k.bundleId;
    if (k.pastedType) {
        // ASSERT stops before pastes()[0] is read from an empty list, and a count of exactly one
        // is what rules out a second paste.
        ASSERT_EQ(w.editors.pastes().size(), 1u) << k.bundleId;
        EXPECT_EQ(w.editors.pastes()[0].type, std::optional<std::string>(k.pastedType)) << k.bundleId;
    } else {
        EXPECT_TRUE(w.editors.pastes().empty()) << k.bundleId;
    }
    // The user's clipboard is back, item for item and flavour for flavour.
    EXPECT_EQ(w.pasteboard.items(), w.userClipboard) << k.bundleId;
}

// The input carries a leading newline and spaces and trailing spaces and a newline, yet each field
// ends as the prefix plus kPlain, so surrounding whitespace is dropped; the two applications
// without a readable range report no range and an unverifiable paste.
TEST(InsertionFlow, PlainTextLandsOnceInEveryKindOfApplication) {
    const Kind kinds[] = {
        {"com.example.Notes", "body", TextInsertResult::accessibilityInserted, TextRange{11, 14}, InsertionVerification::confirmed, nullptr},
        {"com.example.Pad", "body", TextInsertResult::clipboardPasted, TextRange{11, 14}, InsertionVerification::confirmed,
         "public.utf8-plain-text"},
        {"org.chromium.Chromium", "compose", TextInsertResult::clipboardPasted, std::nullopt, InsertionVerification::unverifiable,
         "public.utf8-plain-text"},
        {"com.example.Chatter", "composer", TextInsertResult::clipboardPasted, std::nullopt, InsertionVerification::unverifiable,
         "public.utf8-plain-text"},
    };
    // A fresh world per row keeps one application's pastes, log lines and clipboard from reaching
    // the next.
    for (const Kind& k : kinds) {
        PasteWorld w;
        w.loadDesktop(k.bundleId);
        const auto outcome = w.core.insertDetailed("\n  " + kPlain + "  \n");
        expectLandedOnce(w, k, "Dear team, ", kPlain, outcome);
    }
}

// Each application shows the rendered plain text in its field, but the flavour it read differs:
// plain text for Notes, RTF for Writer and HTML for the last two.
TEST(InsertionFlow, MarkdownIsPastedAsRichTextAndNeverWrittenThroughAccessibility) {
    const Kind kinds[] = {
        {"com.example.Notes", "body", TextInsertResult::clipboardPasted, TextRange{11, 18}, InsertionVerification::confirmed,
         "public.utf8-plain-text"},
        {"com.example.Writer", "body", TextInsertResult::clipboardPasted, TextRange{11, 18}, InsertionVerification::confirmed,
         "public.rtf"},
        // Chromium and Electron get HTML and plain text only.
        {"org.chromium.Chromium", "compose", TextInsertResult::clipboardPasted, std::nullopt, InsertionVerification::unverifiable,
         "public.html"},
        {"com.example.Chatter", "composer", TextInsertResult::clipboardPasted, std::nullopt, InsertionVerification::unverifiable,
         "public.html"},
    };
    for (const Kind& k : kinds) {
        PasteWorld w;
        w.loadDesktop(k.bundleId);
        const auto outcome = w.core.insertDetailed(kMarkdown);
        // An accessibility write of AXSelectedText would appear in the write log with this suffix;
        // none may appear, not even for Notes, which takes plain text through accessibility in the
        // plain-text test.
        EXPECT_FALSE(std::ranges::any_of(w.ax.writeLog(), [](const std::string& e) { return e.ends_with(".AXSelectedText"); }))
            << k.bundleId;
        expectLandedOnce(w, k, "Dear team, ", kMarkdownPlain, outcome);
    }
}

// The shell line shows the text with its markdown stripped, and zero changes of clipboard
// ownership mean the text was never put on the pasteboard.
TEST_F(InsertionFlowTest, ATerminalIsTypedIntoWithoutTouchingTheClipboard) {
    loadDesktop("net.kovidgoyal.kitty");
    const auto outcome = core.insertDetailed(kMarkdown);
    EXPECT_EQ(outcome.result, TextInsertResult::typed);
    EXPECT_EQ(outcome.verification, InsertionVerification::confirmed);
    settle();
    EXPECT_EQ(ax.text("net.kovidgoyal.kitty", "shell"), "$ " + kMarkdownPlain);
    EXPECT_EQ(pasteboard.ownershipChanges(), 0);
    EXPECT_TRUE(logged("terminal detected, using typing"));
}

// The focused element is an image, so the text stays on the clipboard; the last log line counts 14
// characters, kPlain's UTF-16 length.
TEST_F(InsertionFlowTest, WithoutAFocusedFieldTheTextIsLeftOnTheClipboard) {
    loadDesktop("com.example.Viewer");
    const auto outcome = core.insertDetailed(kPlain);
    EXPECT_EQ(outcome.result, TextInsertResult::noFocusedField);
    EXPECT_EQ(outcome.verification, InsertionVerification::unverifiable);
    EXPECT_EQ(pasteboard.string(platform::pasteboardtype::string), kPlain);
    EXPECT_THAT(lines, ElementsAre("app: com.example.viewer, terminal=false, formatted=false",
                                   "set AXEnhancedUserInterface=true", "set AXEnhancedUserInterface=true",
                                   "focused: role=AXImage, subrole=none, editable=false",
                                   "no focused text field writing to clipboard",
                                   "wrote text to clipboard (14 chars) no focused field"));
}

// With the page window focused there is no text field; the single clipboard item holds RTF data
// next to the plain text with its markdown removed.
TEST_F(InsertionFlowTest, AChromiumPageWithoutATextFieldGetsTheRichTextOnTheClipboard) {
    loadDesktop("org.chromium.Chromium");
    command(R"({"op": "ax-focus", "bundleId": "org.chromium.Chromium", "element": "window"})");
    const auto outcome = core.insertDetailed(kMarkdown);
    EXPECT_EQ(outcome.result, TextInsertResult::noFocusedField);
    EXPECT_TRUE(logged("no text input context (chromium) writing to clipboard"));
    const auto items = pasteboard.items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].data(platform::pasteboardtype::rtf));
    EXPECT_EQ(items[0].data(platform::pasteboardtype::string), kMarkdownPlain);
}

// A text of only whitespace fails before the application is even detected: no bundle id, no log
// line and, after settling, no key event, although undo-first was asked for.
TEST_F(InsertionFlowTest, ABlankTextIsRejectedBeforeAnythingHappens) {
    loadDesktop("com.example.Notes");
    const auto outcome = core.insertDetailed(" \n\t ", true);
    EXPECT_EQ(outcome.result, TextInsertResult::failed);
    EXPECT_FALSE(outcome.appBundleId);
    EXPECT_TRUE(outcome.verified());
    EXPECT_TRUE(lines.empty());
    settle();
    EXPECT_TRUE(keyboard.received().empty());
}

// The first insertion is undone before the second, so the field ends with only "second try" after
// the prefix, and the clipboard is still the user's.
TEST_F(InsertionFlowTest, UndoFirstRevertsThePreviousInsertionBeforeInserting) {
    loadDesktop("com.example.Pad");
    ASSERT_EQ(core.insert("first try"), TextInsertResult::clipboardPasted);
    settle();
    const auto outcome = core.insertDetailed("second try", true);
    EXPECT_EQ(outcome.result, TextInsertResult::clipboardPasted);
    settle();
    EXPECT_EQ(ax.text("com.example.Pad", "body"), "Dear team, second try");
    EXPECT_TRUE(logged("undo-first requested"));
    EXPECT_EQ(pasteboard.items(), userClipboard);
}

// The undo keys go out even though the insertion itself falls back to the clipboard; the event is
// compared in receivedKeys' type:keyCode:flags:characters form.
TEST_F(InsertionFlowTest, UndoFirstIsPostedEvenWhenTheTextEndsOnTheClipboard) {
    loadDesktop("com.example.Viewer");
    EXPECT_EQ(core.insertWithUndo("note"), TextInsertResult::noFocusedField);
    EXPECT_EQ(receivedKeys()[6], "down:6:1048576:");
}

// In "Dear team, " the range {5, 4} covers "team", which does not begin with the expected "xx", so
// the check fails and both field and clipboard stay as they were.
TEST_F(InsertionFlowTest, AFailedReplaceCheckPastesNothingAndLeavesTheClipboardAlone) {
    loadDesktop("com.example.Notes");
    const auto outcome = core.insertDetailed(
        "team", false, textinsertion::TextReplaceRequest{TextRange{5, 4}, std::string("com.example.notes"), "xx", ""});
    EXPECT_EQ(outcome.result, TextInsertResult::failed);
    settle();
    EXPECT_EQ(ax.text("com.example.Notes", "body"), "Dear team, ");
    EXPECT_EQ(pasteboard.ownershipChanges(), 0);
}

// A replace request with a terminal in front is checked through accessibility rather than typed:
// no case logs the typing line, sends a key or touches the clipboard, and each logs the line
// naming its own failure.
TEST(InsertionFlow, AReplacementWithATerminalInFrontIsCheckedAndNeverTyped) {
    const struct {
        const char* name;
        textinsertion::TextReplaceRequest request;
        const char* focus; // the terminal's focused element
        TextInsertResult result;
        const char* line;
    } cases[] = {
        {"aimed at another application", {TextRange{0, 1}, std::string("com.example.notes"), "", ""}, "shell",
         TextInsertResult::failed, "replace-range bundle mismatch"},
        {"other text in the range", {TextRange{0, 1}, std::nullopt, "x", ""}, "shell", TextInsertResult::failed,
         "replace-range verification failed"},
        {"no field", {TextRange{0, 1}, std::nullopt, "", ""}, "window", TextInsertResult::noFocusedField,
         "replace-range without focused element"},
    };
    for (const auto& c : cases) {
        PasteWorld w;
        w.loadDesktop("net.kovidgoyal.kitty");
        w.command(std::string(R"({"op": "ax-focus", "bundleId": "net.kovidgoyal.kitty", "element": ")") + c.focus + R"("})");
        // Clearing after setup means the later empty check sees only events sent by the insertion.
        w.keyboard.clearReceived();
        const auto outcome = w.core.insertDetailed("ls", false, c.request);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.appBundleId, "net.kovidgoyal.kitty") << c.name;
        EXPECT_TRUE(w.logged(c.line)) << c.name << ::testing::PrintToString(w.lines);
        EXPECT_TRUE(w.logged("app: net.kovidgoyal.kitty, terminal=true, formatted=false")) << c.name;
        EXPECT_FALSE(w.logged("terminal detected, using typing")) << c.name;
        w.settle();
        EXPECT_EQ(w.ax.text("net.kovidgoyal.kitty", "shell"), "$ ") << c.name;
        EXPECT_TRUE(w.keyboard.received().empty()) << c.name;
        EXPECT_EQ(w.pasteboard.ownershipChanges(), 0) << c.name;
    }
}

} // namespace

namespace {

TEST_F(InsertionFlowTest, AClipboardThatRefusesTheFallbackIsAFailureAndKeepsTheUsersCopy) {
    loadDesktop("com.example.Viewer");
    // The pasteboard refuses the next three writes, so the clipboard fallback cannot store the
    // text; the result is failed and the user's items are still in place.
    pasteboard.failNextWrites(3);
    const auto outcome = core.insertDetailed("lost?");
    EXPECT_EQ(outcome.result, TextInsertResult::failed);
    EXPECT_TRUE(logged("failed to write text to clipboard"));
    EXPECT_EQ(pasteboard.items(), userClipboard);
}

} // namespace

namespace {

// An empty resource file is written inside the bundle path the application is launched from; with
// it present, the raw markdown, asterisks and all, is pasted as plain text although the editor
// also accepts HTML.
TEST_F(InsertionFlowTest, AnApplicationThatConvertsMarkdownItselfGetsTheRawMarkdown) {
    loadDesktop("com.example.Notes");
    command(R"({"op": "write-file", "path": "/Applications/Obsidian.app/Contents/Resources/app.asar", "text": ""})");
    ax.defineApplication("md.obsidian", platform::sim::parseAXApplication(Json::parse(R"({"focus": "note", "windows": [
        {"id": "window", "role": "AXWindow", "children": [{"id": "note", "role": "AXTextArea", "value": ""}]}]})"), ""));
    editors.define({"md.obsidian", {"public.html", "public.utf8-plain-text"}, 0, true, true});
    command(R"({"op": "launch", "bundleId": "md.obsidian", "bundlePath": "/Applications/Obsidian.app"})");
    const auto outcome = core.insertDetailed(kMarkdown);
    EXPECT_EQ(outcome.result, TextInsertResult::clipboardPasted);
    settle();
    EXPECT_EQ(ax.text("md.obsidian", "note"), kMarkdown);
    ASSERT_EQ(editors.pastes().size(), 1u);
    EXPECT_EQ(editors.pastes()[0].type, "public.utf8-plain-text");
}

// With trust withdrawn the flow logs its warning first and still runs; no field is found, so the
// text ends on the clipboard.
TEST_F(InsertionFlowTest, WithoutTrustTheFlowStillTriesAndTheTextEndsOnTheClipboard) {
    loadDesktop("com.example.Notes");
    ax.setTrusted(false);
    const auto outcome = core.insertDetailed(kPlain);
    EXPECT_EQ(lines.front(), "accessibility not trusted; continuing best-effort insert");
    EXPECT_EQ(outcome.result, TextInsertResult::noFocusedField);
    EXPECT_EQ(pasteboard.string(platform::pasteboardtype::string), kPlain);
}

} // namespace
