/*
 * Tests how the core reads the user's selection, moves it and replaces a range in simulated
 * applications whose accessibility trees come from fixtures or inline JSON. Selected text is read
 * through readSelectedTextDetailed, whose log lines name the path that produced it: the field's
 * selected range, the parent web area's range, or the AXSelectedText attribute. The parameterized
 * ReplaceTest resolves the focused element to a writable one and calls replaceText, which checks
 * bundle id, range and the expected leading and trailing text before writing, then polls to verify
 * the write.
 */
#include "EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using namespace quenbry::textinsertion;
using platform::AXElement;
using platform::AXRange;
using platform::AXRect;
using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

struct SelectionTest : ::testing::Test, EngineWorld {};

// The range {6, 5} yields "world"; the bounds are not in screen space, and the
// AXEnhancedUserInterface attribute set twice during the read is back to false afterwards.
TEST_F(SelectionTest, AnEditorsSelectionIsReadThroughItsRange) {
    loadFixture("editor.json");
    ax.select("com.example.Editor", "body", {6, 5});
    const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
    EXPECT_EQ(outcome.result, TextSelectionResult::selectedText);
    EXPECT_EQ(outcome.text, "world");
    EXPECT_EQ(outcome.appBundleId, "com.example.editor");
    EXPECT_EQ(outcome.selectionBounds, (AXRect{148, 200, 40, 16}));
    EXPECT_TRUE(outcome.isTextInputSelection);
    EXPECT_FALSE(outcome.boundsAreScreenSpace);
    EXPECT_THAT(lines, ElementsAre("selected-text: app=com.example.editor", "set AXEnhancedUserInterface=true",
                                   "set AXEnhancedUserInterface=true", "selected-text: focused role=AXTextArea, subrole=none",
                                   "selected-text: read via selected range (5 chars)"));
    // The expanded attributes are put back.
    EXPECT_EQ(ax.applicationAttribute("com.example.Editor", "AXEnhancedUserInterface"), platform::AXValue(false));
}

TEST_F(SelectionTest, TheCountIsInUtf16UnitsOfTheTrimmedText) {
    loadFixture("editor.json");
    // Range {3, 8} covers a space, the two-unit emoji, " ok " and the newline; trimming leaves the
    // emoji plus " ok", which the log counts as 5 units.
    ax.setValue("com.example.Editor", "body", "say \xF0\x9F\x98\x80 ok \n", AXRange{3, 8});
    const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
    EXPECT_EQ(outcome.text, "\xF0\x9F\x98\x80 ok");
    EXPECT_TRUE(logged("selected-text: read via selected range (5 chars)"));
}

TEST_F(SelectionTest, AMultiLineSelectionIsAnchoredAtItsLastCharacter) {
    loadFixture("editor.json");
    // Range {1, 10} ends on the "r" of "three", and the reported rect is an 8-wide one on the
    // third line (y 232, against 200 for the first), not the span of all three lines.
    ax.setValue("com.example.Editor", "body", "one\ntwo\nthree", AXRange{1, 10});
    EXPECT_EQ(core.readSelectedTextDetailed().selectionBounds, (AXRect{116, 232, 8, 16}));
    EXPECT_EQ(core.selectionAnchorBounds(element("com.example.Editor", "body"), {1, 2}), (AXRect{108, 200, 16, 16}));
}

// Each case yields no text: a selection of only whitespace, a caret of length 0, a search field
// whose selection is its placeholder, no focus at all, and a web area whose two range reads both
// fail.
TEST_F(SelectionTest, SelectionsThatAreNoSelection) {
    const struct {
        const char* name;
        const char* tree;
        TextSelectionResult result;
        const char* line;
    } cases[] = {
        {"whitespace", R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "a  \n b", "selection": [1, 3]}]})",
         TextSelectionResult::noSelection, "selected-text: no selected text available"},
        {"caret only", R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "abc", "selection": [1, 0]}]})",
         TextSelectionResult::noSelection, "selected-text: no selected text available"},
        {"placeholder", R"({"focus": "f", "windows": [{"id": "f", "role": "AXSearchField", "value": "", "placeholder": "Search",
            "attributes": {"AXSelectedTextRange": {"range": [0, 6]}, "AXSelectedText": "Search"}}]})",
         TextSelectionResult::noSelection, "selected-text: ignoring AXSelectedText placeholder on focused element"},
        {"no focus", R"({"windows": [{"role": "AXWindow"}]})", TextSelectionResult::noFocusedField, "selected-text: no focused element"},
        {"web area attribute", R"({"focus": "page", "windows": [{"id": "page", "role": "AXWebArea", "value": "some page text",
            "selection": [0, 4], "readErrors": {"AXStringForRange": -25213, "AXValue": -25212}}]})",
         TextSelectionResult::noSelection, "selected-text: no selected text available"},
    };
    for (const auto& c : cases) {
        // Lines are cleared per case so Contains sees only this case's log.
        lines.clear();
        loadApp(c.tree);
        const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
        EXPECT_EQ(outcome.result, c.result) << c.name;
        EXPECT_EQ(outcome.text, std::nullopt) << c.name;
        EXPECT_EQ(outcome.appBundleId, "com.example.app") << c.name;
        EXPECT_THAT(lines, Contains(c.line)) << c.name;
    }
}

// The same two read errors as the web-area case above, but on a text area, fall back to
// AXSelectedText and read "page", the range {5, 4} of "some page text".
TEST_F(SelectionTest, TheSelectedTextAttributeIsTheFallbackOutsideWebAreas) {
    loadApp(R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "some page text", "selection": [5, 4],
        "readErrors": {"AXStringForRange": -25213, "AXValue": -25212}}]})");
    const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
    EXPECT_EQ(outcome.text, "page");
    EXPECT_TRUE(logged("selected-text: read via AXSelectedTextAttribute (4 chars)"));
}

// The focused search field has no selection, so the text comes from the parent web area; once the
// field itself selects {0, 4} of "kittens", its "kitt" is read instead.
TEST_F(SelectionTest, AWebAreasSelectionIsReadWhenItsFieldHasNone) {
    loadFixture("web-area.json");
    const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
    EXPECT_EQ(outcome.result, TextSelectionResult::selectedText);
    EXPECT_EQ(outcome.text, "upon");
    EXPECT_EQ(outcome.appBundleId, "com.apple.safari");
    EXPECT_EQ(outcome.selectionBounds, (AXRect{40, 100, 32, 16}));
    EXPECT_TRUE(outcome.isTextInputSelection);
    EXPECT_TRUE(logged("selected-text: focused role=AXWebArea, subrole=none"));
    EXPECT_TRUE(logged("selected-text: read via parent selected range (4 chars)"));
    // With a selection in the field, the field wins.
    lines.clear();
    ax.setValue("com.apple.Safari", "search", "kittens", AXRange{0, 4});
    EXPECT_EQ(core.readSelectedTextDetailed().text, "kitt");
    EXPECT_TRUE(logged("selected-text: read via selected range (4 chars)"));
}

// Without trust the missing focus is reported as failed rather than noFocusedField, and the
// selection is not marked as text input.
TEST_F(SelectionTest, WithoutTrustEveryFailureIsFailed) {
    loadFixture("editor.json");
    ax.setTrusted(false);
    const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
    EXPECT_EQ(outcome.result, TextSelectionResult::failed);
    EXPECT_EQ(outcome.appBundleId, "com.example.editor");
    EXPECT_FALSE(outcome.isTextInputSelection);
    EXPECT_EQ(lines.front(), "selected-text: accessibility not trusted; continuing best-effort read");
    EXPECT_TRUE(logged("selected-text: no focused element"));
}

// Unreadable bounds drop only selectionBounds, not the text; a zero-length range gives no bounds
// either.
TEST_F(SelectionTest, BoundsThatAreTooSmallOrUnreadableAreLeftOut) {
    loadApp(R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "abc", "selection": [0, 2],
        "readErrors": {"AXBoundsForRange": -25213}}]})");
    const TextSelectionOutcome outcome = core.readSelectedTextDetailed();
    EXPECT_EQ(outcome.text, "ab");
    EXPECT_EQ(outcome.selectionBounds, std::nullopt);
    loadApp(R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "abc"}]})");
    EXPECT_EQ(core.boundsForRange(el("f"), {1, 0}), std::nullopt); // zero width
}

// Zero-length and negative ranges are refused before anything reaches the application, as the
// empty write log shows, whereas {0, 50} is written and refused by the application; once focus
// leaves the body or the process is quit, the helpers report nothing.
TEST_F(SelectionTest, SelectionHelpers) {
    loadFixture("editor.json");
    EXPECT_TRUE(core.isFocusedSelectionInTextInputContext());
    EXPECT_EQ(core.currentSelectionRange(), std::make_pair(std::int64_t{5}, std::int64_t{0}));
    EXPECT_FALSE(core.selectRange(3, 0));
    EXPECT_FALSE(core.selectRange(-1, 2));
    EXPECT_TRUE(ax.writeLog().empty());
    EXPECT_TRUE(core.selectRange(0, 5));
    EXPECT_EQ(ax.selection("com.example.Editor", "body"), (AXRange{0, 5}));
    EXPECT_FALSE(core.selectRange(0, 50)); // the application refuses a range outside its text
    ax.focus("com.example.Editor", "main");
    EXPECT_FALSE(core.isFocusedSelectionInTextInputContext());
    EXPECT_EQ(core.currentSelectionRange(), std::nullopt);
    desktop.workspace().quit(501);
    EXPECT_FALSE(core.selectRange(0, 1));
    EXPECT_FALSE(core.isFocusedSelectionInTextInputContext());
}

// --- checked replacement ---

struct ReplaceCase {
    const char* name;
    const char* field;
    // Range, expected bundle id, then the text expected at the start and at the end of that range;
    // empty strings leave only the range's length to check.
    TextReplaceRequest request;
    const char* text;
    TextInsertResult result;
    // Range reported for the new text, whose length is the inserted text's, not the replaced
    // one's.
    std::optional<TextRange> range;
    InsertionVerification verification;
    const char* line; // the line that tells which path ran; null: none expected
    const char* valueAfter;
};
// Names the case in failure output instead of dumping its request.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

// Reuses SelectionTest's world and adds the case parameter.
struct ReplaceTest : SelectionTest, ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceTest, ChecksBeforeWriting) {
    const ReplaceCase& c = GetParam();
    Json field = Json::parse(c.field);
    // Every field gets the id "f", which the tree focuses and ax.text reads.
    field["id"] = "f";
    loadApp(Json{{"focus", "f"}, {"windows", {field}}}.dump());
    const auto app = core.detectApp();
    const AXElement writable = core.resolveWritableElement(core.focusedElement());
    const TextInsertOutcome outcome = core.replaceText(c.text, writable, app, c.request);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.range, c.range);
    EXPECT_EQ(outcome.verification, c.verification);
    EXPECT_EQ(outcome.appBundleId, "com.example.app");
    if (c.line != nullptr) {
        EXPECT_TRUE(logged(c.line)) << ::testing::PrintToString(lines);
    }
    // Fields given only through attributes, or without a value, are not read, and their cases
    // expect null.
    EXPECT_EQ(field.contains("value") ? ax.text("com.example.app", "f") : std::nullopt,
              c.valueAfter ? std::optional<std::string>(c.valueAfter) : std::nullopt);
}

// "world" sits at {6, 5} in this value, the range most cases target.
const char* const kPlain = R"({"role": "AXTextField", "value": "Hello world"})";

// For matches, {6, 5} is "world", which starts with "w" and ends with "d"; writing "there" gives
// "Hello there" and range {6, 5}. Replacing "Hello" with "Bye" reports {0, 3}, and two four-byte
// emoji report {1, 4}. The bundle id is compared without folding case, {8, 5} would end at 13 past
// the 11 units, and the stale count in the last case stays at 11, so the check fails although the
// value shows "Bye world".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTest,
    ::testing::Values(
        // The user's caret is at the end, away from the replaced range.
        ReplaceCase{"matches", kPlain, {{6, 5}, "com.example.app", "w", "d"}, "there", TextInsertResult::accessibilityInserted,
                    TextRange{6, 5}, InsertionVerification::confirmed, "poll: CONFIRMED on attempt 1/4", "Hello there"},
        ReplaceCase{"emptyChecksOnlyTheLength", kPlain, {{0, 5}, std::nullopt, "", ""}, "Bye", TextInsertResult::accessibilityInserted,
                    TextRange{0, 3}, InsertionVerification::confirmed, nullptr, "Bye world"},
        ReplaceCase{"sameEndsOtherMiddle", R"({"role": "AXTextField", "value": "Hello wired"})", {{6, 5}, std::nullopt, "w", "d"},
                    "there", TextInsertResult::accessibilityInserted, TextRange{6, 5}, InsertionVerification::confirmed, nullptr,
                    "Hello there"},
        ReplaceCase{"emoji", R"({"role": "AXTextArea", "value": "a\ud83d\ude00b"})", {{1, 2}, std::nullopt, "\xF0\x9F\x98\x80", ""},
                    "\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89", TextInsertResult::accessibilityInserted, TextRange{1, 4},
                    InsertionVerification::confirmed, nullptr, "a\xF0\x9F\x8E\x89\xF0\x9F\x8E\x89" "b"},
        ReplaceCase{"bundleInOtherCase", kPlain, {{6, 5}, "com.example.App", "", ""}, "there", TextInsertResult::failed, std::nullopt,
                    InsertionVerification::unverifiable, "replace-range bundle mismatch", "Hello world"},
        ReplaceCase{"prefixDiffers", kPlain, {{6, 5}, std::nullopt, "x", ""}, "there", TextInsertResult::failed, std::nullopt,
                    InsertionVerification::unverifiable, "replace-range verification failed", "Hello world"},
        ReplaceCase{"rangeOutside", kPlain, {{8, 5}, std::nullopt, "", ""}, "there", TextInsertResult::failed, std::nullopt,
                    InsertionVerification::unverifiable, "replace-range verification failed", "Hello world"},
        ReplaceCase{"negativeRange", kPlain, {{-1, 2}, std::nullopt, "", ""}, "there", TextInsertResult::failed, std::nullopt,
                    InsertionVerification::unverifiable, "replace-range verification failed", "Hello world"},
        ReplaceCase{"notWritable", R"({"role": "AXButton", "title": "OK"})", {{0, 1}, std::nullopt, "", ""}, "there",
                    TextInsertResult::noFocusedField, std::nullopt, InsertionVerification::unverifiable,
                    "replace-range without focused element", nullptr},
        ReplaceCase{"rangeRefused", R"({"role": "AXTextField", "value": "Hello world", "rejectWrites": -25200})",
                    {{6, 5}, std::nullopt, "", ""}, "there", TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable,
                    "replace-range setSelectedTextRange failed", "Hello world"},
        ReplaceCase{"textRefused", R"({"role": "AXTextField", "attributes": {"AXValue": "Hello world",
                    "AXSelectedTextRange": {"range": [0, 0]}}, "settable": ["AXSelectedTextRange"]})",
                    {{6, 5}, std::nullopt, "w", "d"}, "there", TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable,
                    "replace-range AX set returned -25205", nullptr},
        ReplaceCase{"ignored", R"({"role": "AXTextField", "value": "Hello world", "writes": "ignore"})", {{6, 5}, std::nullopt, "", ""},
                    "earth!", TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable,
                    "poll: FAILED on attempt 4/4", "Hello world"},
        ReplaceCase{"appliedButRefuted", R"({"role": "AXTextField", "value": "Hello world", "staleMs": {"value": 500, "count": 500}})",
                    {{0, 5}, std::nullopt, "", ""}, "Bye", TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable,
                    "verify: failed char count did not increase (11 \u2192 11)", "Bye world"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& param) { return std::string(param.param.name); });

// replaceText refuses the resolved label with its own log line before any write, and the label
// keeps its value.
TEST_F(SelectionTest, AReplacementIntoANonWritableElementIsRefused) {
    // A web page's focused static text with a selection is found as the
    // page's field, but it is not writable.
    loadApp(R"({"focus": "page", "windows": [{"id": "page", "role": "AXWebArea", "focusedElement": "label", "children": [
        {"id": "label", "role": "AXStaticText", "editable": false, "value": "Hello world"}]}]})");
    const AXElement writable = core.resolveWritableElement(core.focusedElement());
    ASSERT_EQ(writable, el("label"));
    const auto outcome = core.replaceText("x", writable, core.detectApp(), TextReplaceRequest{{0, 1}, std::nullopt, "", ""});
    EXPECT_EQ(outcome.result, TextInsertResult::failed);
    EXPECT_TRUE(logged("replace-range unsupported for current app/element"));
    EXPECT_EQ(ax.text("com.example.app", "label"), "Hello world");
}

// An empty element ends the call at its first check: one log line and no accessibility writes.
TEST_F(SelectionTest, AReplacementWithoutAnElementTouchesNothing) {
    loadFixture("editor.json");
    const auto outcome = core.replaceText("x", AXElement(), core.detectApp(), TextReplaceRequest{{0, 1}, std::nullopt, "", ""});
    EXPECT_EQ(outcome.result, TextInsertResult::noFocusedField);
    EXPECT_THAT(lines, ElementsAre("replace-range without focused element"));
    EXPECT_TRUE(ax.writeLog().empty());
}

} // namespace
