// Pasting through the temporary clipboard: the user's clipboard comes back
// exactly unless the user copied meanwhile, faults of the pasteboard, and the
// synthetic keys.
#include "MarkdownAttributedBuilder.h"
#include "PasteWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using platform::PasteboardItem;
using textinsertion::InsertionVerification;
using textinsertion::TextInsertionCore;
using textinsertion::TextInsertResult;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

namespace pt = platform::pasteboardtype;

namespace {

// Each test gets its own fixture object, so each starts from a fresh PasteWorld with its own
// pasteboard, engine core and log lines; appContext classifies the frontmost application when it
// is called, so it only means something after loadDesktop.
struct ClipboardPasteTest : ::testing::Test, PasteWorld {
    TextInsertionCore::AppContext appContext() { return core.detectApp(); }
};

// Keeps the flavour types in their stored order, so comparisons check order as well as membership.
std::vector<std::string> types(const PasteboardItem& item) {
    std::vector<std::string> out;
    for (const auto& f : item.flavours) out.push_back(f.type);
    return out;
}

// The user clipboard loaded with the desktop holds one item with a PNG flavour and then a string
// flavour; after the stable paste the pasteboard must equal userClipboard item for item, flavours
// in the same order, while the field shows the text after its existing "Dear team, ".
TEST_F(ClipboardPasteTest, AnImageAndAStringComeBackInTheirOrderAfterAPaste) {
    loadDesktop("com.example.Pad");
    EXPECT_EQ(core.insertViaClipboardStable("text", appContext(), ax.element("com.example.Pad", "body")),
              InsertionVerification::confirmed);
    EXPECT_EQ(pasteboard.items(), userClipboard);
    EXPECT_EQ(types(pasteboard.items()[0]), (std::vector<std::string>{"public.png", "public.utf8-plain-text"}));
    EXPECT_EQ(ax.text("com.example.Pad", "body"), "Dear team, text");
}

TEST_F(ClipboardPasteTest, AnEmptyClipboardIsEmptyAgainAfterAPaste) {
    loadDesktop("com.example.Pad");
    // A copy of no items stands for a user clipboard that was empty; after the paste nothing of
    // the temporary text may remain.
    pasteboard.userCopy({});
    EXPECT_EQ(core.insertViaClipboard("text", ax.element("com.example.Pad", "body"), true), InsertionVerification::confirmed);
    EXPECT_TRUE(pasteboard.items().empty());
}

TEST_F(ClipboardPasteTest, FlavoursThatCannotBeReadAreDroppedFromTheSnapshot) {
    loadDesktop("com.example.Pad");
    // The TIFF flavour has no data, standing for a flavour that cannot be read; the snapshot keeps
    // the item but holds only its string flavour.
    pasteboard.userCopy({PasteboardItem{{{"public.tiff", std::nullopt}, {std::string(pt::string), "kept"}}}});
    const auto snapshot = core.capturePasteboard();
    ASSERT_EQ(snapshot.items.size(), 1u);
    EXPECT_EQ(types(snapshot.items[0]), (std::vector<std::string>{"public.utf8-plain-text"}));
}

TEST_F(ClipboardPasteTest, TheTemporaryClipboardCarriesTheTransientMarker) {
    loadDesktop("com.example.Pad");
    std::vector<PasteboardItem> during;
    // The callback runs while the temporary text is on the pasteboard, so copying the items here
    // captures exactly what the target application would see.
    core.withTemporaryClipboardText("text", 120000, [&] {
        during = pasteboard.items();
        return InsertionVerification::unverifiable;
    });
    ASSERT_EQ(during.size(), 1u);
    // The temporary item holds the text as a plain string plus the transient marker flavour, and
    // that marker's data is empty.
    EXPECT_EQ(types(during[0]), (std::vector<std::string>{"public.utf8-plain-text", "org.nspasteboard.TransientType"}));
    EXPECT_EQ(during[0].data(pt::transient), "");
}

TEST_F(ClipboardPasteTest, AUserCopyDuringThePasteIsKept) {
    loadDesktop("org.chromium.Chromium");
    // One simulated second into the insertion, between the temporary write and the restore, the
    // user copies "newer"; the restore must detect this, log it and leave the newer copy in place.
    desktop.after(runtime::Seconds(1), [this] { pasteboard.userCopy({PasteboardItem{{{std::string(pt::string), "newer"}}}}); });
    EXPECT_EQ(core.insertDetailed("hello").result, TextInsertResult::clipboardPasted);
    settle();
    EXPECT_TRUE(logged("clipboard changed externally; skipping restore"));
    EXPECT_EQ(pasteboard.string(pt::string), "newer");
    EXPECT_EQ(ax.text("org.chromium.Chromium", "compose"), "Dear team, hello");
}

TEST_F(ClipboardPasteTest, AFailedRestoreWriteIsRetriedSoTheUsersClipboardSurvives) {
    loadDesktop("org.chromium.Chromium");
    // The write that fails is the first one after one second, the restore; it is logged as attempt
    // 1, and a later attempt must still put userClipboard back.
    desktop.after(runtime::Seconds(1), [this] { pasteboard.failNextWrites(1); });
    EXPECT_EQ(core.insertDetailed("hello").result, TextInsertResult::clipboardPasted);
    EXPECT_TRUE(logged("failed to restore clipboard (attempt 1)"));
    EXPECT_EQ(pasteboard.items(), userClipboard);
}

TEST_F(ClipboardPasteTest, AReadBackThatKeepsDifferingIsRetriedFourTimesThenTheTextGoesToTheClipboard) {
    loadDesktop("org.chromium.Chromium");
    // With 100 garbled reads, every read-back differs from what was written, so the retries run
    // out: retry 4 must appear and retry 5 must not, then the temporary write is reported failed
    // and the result is noFocusedField.
    pasteboard.garbleNextReads(100);
    const auto outcome = core.insertDetailed("hello");
    EXPECT_EQ(outcome.result, TextInsertResult::noFocusedField);
    EXPECT_THAT(lines, Contains("clipboard verification retry 4"));
    EXPECT_THAT(lines, Not(Contains("clipboard verification retry 5")));
    EXPECT_TRUE(logged("failed to write temporary clipboard string"));
    settle();
    // Nothing reached the field; the text is left as the string of the first pasteboard item.
    EXPECT_EQ(ax.text("org.chromium.Chromium", "compose"), "Dear team, ");
    EXPECT_EQ(pasteboard.items()[0].data(pt::string), "hello");
}

TEST_F(ClipboardPasteTest, AFailedTemporaryWriteRestoresAtOnceAndEndsOnTheClipboard) {
    loadDesktop("com.example.Pad");
    // Only the first write, the temporary text, fails; the engine then falls back to writing the
    // text itself, so the field stays unchanged and the pasteboard ends holding "hello".
    pasteboard.failNextWrites(1);
    const auto outcome = core.insertDetailed("hello");
    EXPECT_EQ(outcome.result, TextInsertResult::noFocusedField);
    EXPECT_TRUE(logged("failed to write temporary clipboard text"));
    EXPECT_TRUE(logged("insertion failed writing to clipboard as fallback"));
    settle();
    EXPECT_EQ(ax.text("com.example.Pad", "body"), "Dear team, ");
    EXPECT_EQ(pasteboard.string(pt::string), "hello");
}

// Fields whose character count reads 0 although they hold text, as web
// pages give it before they publish their text: the count may not refute, so
// the text lands once, is reported as it went in, and the user's clipboard
// comes back. A field that takes neither the write nor the paste still ends
// with the text on the clipboard.
TEST(ClipboardPasteVerification, ACountThatReadsZeroInAFieldHoldingTextRefutesNothing) {
    // The 4-byte UTF-8 emoji makes the read-back compare text beyond ASCII.
    const std::string plain = "hello \xF0\x9F\x98\x80 world";
    const std::string markdown = "**Plan** for launch";
    // Each case picks an application by bundle id, extra JSON members for its text area, the text
    // to insert and the expected result, field text and deciding log line.
    const struct {
        const char* name;
        const char* bundleId;
        const char* body;          // the text area's members besides its id, role and value
        const std::string& text;
        TextInsertResult result;
        std::string landed;        // what the field shows after "Dear team, "
        const char* line;          // the line of the verification that decided
    } cases[] = {
        {"accessibility", "com.example.Notes", R"({"attributes": {"AXNumberOfCharacters": 0}})", plain,
         TextInsertResult::accessibilityInserted, plain, "verify: confirmed via value read-back (text present, value changed)"},
        {"verified paste", "com.example.Pad", R"({"attributes": {"AXNumberOfCharacters": 0}, "writes": "ignore"})", plain,
         TextInsertResult::clipboardPasted, plain, "verify: confirmed via value read-back (text present, value changed)"},
        {"rich paste", "com.example.Writer", R"({"attributes": {"AXNumberOfCharacters": 0}})", markdown,
         TextInsertResult::clipboardPasted, "Plan for launch", "rich-paste: in-window verification=CONFIRMED"},
        {"ignores everything", "com.example.Pad", R"({"writes": "ignore"})", plain, TextInsertResult::noFocusedField, "",
         "insertion failed writing to clipboard as fallback"},
    };
    // Each case builds its own world, so a pasteboard or log from one case never carries over into
    // the next.
    for (const auto& c : cases) {
        PasteWorld w;
        w.loadDesktop(c.bundleId);
        Json body = Json::parse(c.body);
        // Adds the id, role and starting value over the case's members, so every field starts as
        // "Dear team, " and keeps its count of 0 where the case gives one.
        body.update({{"id", "body"}, {"role", "AXTextArea"}, {"value", "Dear team, "}});
        // No caret to read, so nothing but the count and the value can tell.
        body["readErrors"]["AXSelectedTextRange"] = -25212;
        // Replaces the application's accessibility tree with one window holding this text area,
        // which has the focus.
        w.ax.defineApplication(c.bundleId, platform::sim::parseAXApplication(
                                               Json{{"focus", "body"}, {"windows", {{{"id", "window"}, {"role", "AXWindow"},
                                                                                     {"children", {body}}}}}},
                                               ""));
        // Only the failing case also takes away the paste, so neither the write nor Command+V can
        // land.
        if (c.result == TextInsertResult::noFocusedField) {
            w.editors.define({c.bundleId, {}}); // Command+V does nothing either
        }
        const auto outcome = w.core.insertDetailed(c.text);
        EXPECT_EQ(outcome.result, c.result) << c.name;
        // The whole log is printed when the expected line is missing.
        EXPECT_TRUE(w.logged(c.line)) << c.name << ::testing::PrintToString(w.lines);
        w.settle();
        EXPECT_EQ(w.ax.text(c.bundleId, "body"), "Dear team, " + c.landed) << c.name;
        // On failure the text must end on the clipboard after the poll ran all 4 attempts; on
        // success the verification is confirmed and the user's clipboard is back.
        if (c.result == TextInsertResult::noFocusedField) {
            EXPECT_EQ(w.pasteboard.string(pt::string), c.text) << c.name;
            EXPECT_TRUE(w.logged("poll: FAILED on attempt 4/4")) << c.name;
        } else {
            EXPECT_EQ(outcome.verification, InsertionVerification::confirmed) << c.name;
            EXPECT_EQ(w.pasteboard.items(), w.userClipboard) << c.name;
        }
    }
}

// build yields attributed text and its plain form; with the last argument true the item carries
// RTF, HTML and plain text in that order, and with false only the RTF flavour is left out.
TEST_F(ClipboardPasteTest, RichWritesCarryRtfOnlyWhenAsked) {
    loadDesktop("com.example.Writer");
    const auto payload = textinsertion::MarkdownAttributedBuilder::build("**bold**", fonts);
    ASSERT_TRUE(core.writeRichTextToPasteboard(pasteboard, payload.attributed, payload.plainText, true));
    EXPECT_EQ(types(pasteboard.items()[0]), (std::vector<std::string>{"public.rtf", "public.html", "public.utf8-plain-text"}));
    ASSERT_TRUE(core.writeRichTextToPasteboard(pasteboard, payload.attributed, payload.plainText, false));
    EXPECT_EQ(types(pasteboard.items()[0]), (std::vector<std::string>{"public.html", "public.utf8-plain-text"}));
}

TEST_F(ClipboardPasteTest, TheStablePasteWaitsByTheApplicationsKind) {
    const struct {
        const char* bundleId;
        double totalMs; // pre-paste, post-paste and restore waits
    } cases[] = {{"com.example.Pad", 80 + 260 + 650}, {"org.chromium.Chromium", 140 + 480 + 2000}};
    for (const auto& c : cases) {
        PasteWorld w;
        w.loadDesktop(c.bundleId);
        const auto start = w.clock.now();
        // A default AXElement is passed, so no particular field is the target.
        w.core.insertViaClipboardStable("x", w.core.detectApp(), platform::AXElement());
        const double elapsedMs = std::chrono::duration<double, std::milli>(w.clock.now() - start).count();
        EXPECT_DOUBLE_EQ(elapsedMs, c.totalMs) << c.bundleId;
    }
}

TEST_F(ClipboardPasteTest, CommandVReleasesHeldModifiersAndCarriesOnlyTheCommandFlag) {
    loadDesktop("com.example.Notes");
    keyboard.keyDown(56); // the user holds left Shift
    // Clearing what was received leaves only the events that the shortcut itself posts.
    keyboard.clearReceived();
    core.postCommandShortcut(TextInsertionCore::ShortcutKey::v);
    clock.runDueNow();
    // Six key-ups with no flags come first, beginning with the held 56; then key 9 goes down and
    // up with the single flag value 1048576.
    EXPECT_THAT(receivedKeys(), ElementsAre("up:56:0:", "up:60:0:", "up:58:0:", "up:61:0:", "up:59:0:", "up:62:0:",
                                            "down:9:1048576:", "up:9:1048576:"));
    // Every posted event must name the engine's pid as its source.
    for (const auto& r : keyboard.received()) {
        EXPECT_EQ(r.event.sourcePid, kEnginePid);
    }
}

TEST(TypingChunks, ChunksAreTwentyUnitsAndNeverSplitASurrogatePair) {
    const std::u16string plain(45, u'a');
    // 45 units split greedily into 20 + 20 + 5.
    EXPECT_EQ(TextInsertionCore::typingChunks(plain), (std::vector<std::size_t>{20, 20, 5}));
    // An emoji whose high half would end the first chunk moves to the next.
    const std::u16string emojiAtCut = std::u16string(19, u'a') + u"\U0001F600" + u"b";
    // The pair sits at units 19 and 20, so a cut at 20 would split it; the first chunk shrinks to
    // 19, and the pair plus "b" make the 3-unit second chunk.
    EXPECT_EQ(TextInsertionCore::typingChunks(emojiAtCut), (std::vector<std::size_t>{19, 3}));
    // The pair sits at units 18 and 19, so it fits whole inside the first 20 units, leaving only
    // "b" for a 1-unit chunk.
    const std::u16string emojiInside = std::u16string(18, u'a') + u"\U0001F600" + u"b";
    EXPECT_EQ(TextInsertionCore::typingChunks(emojiInside), (std::vector<std::size_t>{20, 1}));
    // Empty input yields no chunks at all.
    EXPECT_TRUE(TextInsertionCore::typingChunks(u"").empty());
}

TEST_F(ClipboardPasteTest, TypedEmojiArriveIntactAcrossChunkBoundaries) {
    loadDesktop("net.kovidgoyal.kitty");
    std::string text;
    // Fifteen repetitions of 4 units each make 60 units, so each 20-unit chunk ends right after an
    // emoji's pair.
    for (int i = 0; i < 15; ++i) text += "ab\xF0\x9F\x91\x8D"; // 4 units each: pairs fall on every chunk edge
    ASSERT_TRUE(core.typeText(text));
    settle();
    EXPECT_EQ(ax.text("net.kovidgoyal.kitty", "shell"), "$ " + text);
    // Each received event is checked on its own, not only the final text of the shell.
    for (const auto& r : keyboard.received()) {
        EXPECT_EQ(r.event.characters.find("\xEF\xBF\xBD"), std::string::npos);
    }
}

} // namespace
