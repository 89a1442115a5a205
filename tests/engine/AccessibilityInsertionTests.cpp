/*
 * Tests how TextInsertionCore works with a simulated accessibility tree: finding the focused
 * element, resolving a writable element near it, inserting text and verifying it with a bounded
 * poll, and switching expanded accessibility attributes on and later restoring them. Each test
 * loads one application into EngineWorld, either from inline JSON through loadApp or from a file
 * through loadFixture. It then calls `core` and checks the return value, the log lines gathered in
 * `lines`, and the simulated time on `clock`. Keys such as readErrors, writes, rejectWrites,
 * applyAfterMs and staleMs configure how a simulated element misbehaves. Because time is
 * simulated, the elapsed milliseconds can be compared exactly.
 */
#include "EngineTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using platform::AXElement;
using platform::sim::parseAXApplication;
using ::testing::ElementsAre;

namespace {

// Joins gtest with EngineWorld, so each test gets a fresh `core`, `ax`, `desktop`, `clock` and
// `lines`. msSince returns the simulated milliseconds since `start` as a double, and the tests
// compare it with exact numbers.
struct AccessibilityInsertionTest : ::testing::Test, EngineWorld {
    double msSince(runtime::TimePoint start) const { return std::chrono::duration<double, std::milli>(clock.now() - start).count(); }
};

// --- focused element ---

TEST_F(AccessibilityInsertionTest, TheSystemWideFocusIsUsedSilently) {
    // The system-wide focus read succeeds here, so the engine logs nothing.
    loadFixture("editor.json");
    EXPECT_EQ(core.focusedElement(), element("com.example.Editor", "body"));
    EXPECT_TRUE(lines.empty());
}

TEST_F(AccessibilityInsertionTest, TheApplicationsFocusIsTheFallback) {
    // systemWideFocusError makes the system-wide read fail, so the application's own focus is used
    // and the log names the application's pid.
    loadApp(R"({"focus": "f", "systemWideFocusError": -25204, "windows": [{"id": "f", "role": "AXTextField", "value": ""}]})");
    EXPECT_EQ(core.focusedElement(), el("f"));
    EXPECT_THAT(lines, ElementsAre("focusedElement: found via app-level fallback (pid=900)"));
}

TEST_F(AccessibilityInsertionTest, BothFocusReadsFailingAreLoggedWithTheirCodes) {
    // In each case both focus reads come back empty. In the untrusted and empty-window cases both
    // reads fail with the same code. In the last case the application-level read succeeds with
    // err=0, but its value is a string rather than an element, so it still yields no element.
    const struct {
        const char* name;
        const char* tree;
        bool trusted;
        const char* line;
    } cases[] = {
        {"untrusted", R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextField"}]})", false,
         "focusedElement: system-wide err=-25211, app-level err=-25211"},
        {"nothing focused", R"({"windows": []})", true, "focusedElement: system-wide err=-25212, app-level err=-25212"},
        {"not an element", R"({"attributes": {"AXFocusedUIElement": "text"}, "systemWideFocusError": -25204})", true,
         "focusedElement: system-wide err=-25204, app-level err=0"},
    };
    for (const auto& c : cases) {
        // Cleared on each pass so that ElementsAre sees only the line from this case.
        lines.clear();
        loadApp(c.tree);
        ax.setTrusted(c.trusted);
        EXPECT_FALSE(core.focusedElement()) << c.name;
        EXPECT_THAT(lines, ElementsAre(c.line)) << c.name;
    }
}

TEST_F(AccessibilityInsertionTest, NoFrontmostApplicationEndsTheSearch) {
    // No application is loaded, so the search ends before any accessibility query and logs a
    // single line.
    EXPECT_FALSE(core.focusedElement());
    EXPECT_THAT(lines, ElementsAre("focusedElement: no frontmost app"));
}

// --- writable element ---

TEST_F(AccessibilityInsertionTest, AWebAreaResolvesToItsFocusedField) {
    // The page is a web area whose focused descendant is the search field, so that field is
    // returned and a descendant line is logged. The page itself also counts as an active text
    // input context.
    loadFixture("web-area.json");
    const AXElement page = element("com.apple.Safari", "page");
    EXPECT_EQ(core.resolveWritableElement(page), element("com.apple.Safari", "search"));
    EXPECT_THAT(lines, ElementsAre("resolved writable descendant (role=AXTextField)"));
    EXPECT_TRUE(core.hasActiveTextInputContext(page));
}

// A text area with the focused element `depth` levels below it.
std::string nested(int depth) {
    Json node = {{"id", "leaf"}, {"role", "AXStaticText"}};
    for (int i = 1; i < depth; ++i) {
        node = {{"role", "AXGroup"}, {"children", {node}}};
    }
    Json area = {{"id", "area"}, {"role", "AXTextArea"}, {"value", "x"}, {"children", {node}}};
    return Json{{"focus", "leaf"}, {"windows", {{{"role", "AXWindow"}, {"children", {area}}}}}}.dump();
}

// The ancestor search reaches exactly seven levels. At eight it returns no element and logs
// nothing, and a default-constructed AXElement also yields nothing.
TEST_F(AccessibilityInsertionTest, AncestorsAreSearchedSevenLevelsUp) {
    loadApp(nested(7));
    EXPECT_EQ(core.resolveWritableElement(el("leaf")), el("area"));
    EXPECT_THAT(lines, ElementsAre("resolved writable ancestor at depth 7 (role=AXTextArea)"));
    lines.clear();
    loadApp(nested(8));
    EXPECT_FALSE(core.resolveWritableElement(el("leaf")));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(core.resolveWritableElement(AXElement()));
}

// Each case is one element checked by isWritableTextField. A combo box counts even with editable
// false. Static text needs editable true, and a value alone does not make it writable. A web area
// needs editable true, and a group with editable true counts. A scroll area with a value does not
// count, but a button with a value does. An unreadable role, or a role of the wrong type, is
// writable only when a value is present.
TEST_F(AccessibilityInsertionTest, WritableTextFieldRules) {
    const struct {
        const char* element;
        bool writable;
    } cases[] = {
        {R"({"role": "AXSearchField"})", true},
        {R"({"role": "AXComboBox", "editable": false})", true},
        {R"({"role": "AXStaticText", "editable": false, "value": "abc"})", false},
        {R"({"role": "AXStaticText", "editable": true})", true},
        {R"({"role": "AXWebArea", "editable": true})", true},
        {R"({"role": "AXWebArea", "value": "selectable page"})", false},
        {R"({"role": "AXGroup", "editable": true})", true},
        {R"({"role": "AXScrollArea", "value": "has a range"})", false},
        {R"({"role": "AXButton", "value": "has a range"})", true},
        {R"({"role": "AXButton"})", false},
        {R"({"readErrors": {"AXRole": -25204}, "value": "has a range"})", true},
        {R"({"role": "AXTextArea", "attributes": {"AXRole": 7}, "value": "role of the wrong type"})", true},
        {R"({"role": "AXTextArea", "attributes": {"AXRole": 7}})", false},
    };
    for (const auto& c : cases) {
        // Each case gets the id "f" and becomes the only window of a freshly loaded application.
        Json field = Json::parse(c.element);
        field["id"] = "f";
        loadApp(Json{{"windows", {field}}}.dump());
        EXPECT_EQ(core.isWritableTextField(el("f")), c.writable) << c.element;
    }
}

TEST_F(AccessibilityInsertionTest, ActiveTextInputContext) {
    // A web area counts when its focused link carries a value. A plain web area does not. Static
    // text with a value counts even though it is not writable. An image does not count, and
    // neither does an empty element.
    loadApp(R"({"windows": [{"id": "page", "role": "AXWebArea", "focusedElement": "link", "children": [
        {"id": "link", "role": "AXLink", "value": "caret in a link"}]},
        {"id": "plain", "role": "AXWebArea"}, {"id": "label", "role": "AXStaticText", "editable": false, "value": "sel"},
        {"id": "image", "role": "AXImage"}]})");
    EXPECT_TRUE(core.hasActiveTextInputContext(el("page")));
    EXPECT_FALSE(core.hasActiveTextInputContext(el("plain")));
    EXPECT_TRUE(core.hasActiveTextInputContext(el("label"))); // not writable, but it has a range
    EXPECT_FALSE(core.hasActiveTextInputContext(el("image")));
    EXPECT_FALSE(core.hasActiveTextInputContext(AXElement()));
}

// --- insertion and verification ---

TEST_F(AccessibilityInsertionTest, AnEditorTakesTheTextAndConfirmsByReadingItBack) {
    // The snapshot holds 11 characters with the caret at 5. The text is a four-byte UTF-8 emoji,
    // which is two UTF-16 units, plus " hi", giving 5 units. So the inserted range is {5,5}, and
    // reading that range back confirms the insertion on the first poll, after one 40 ms wait. An
    // empty FieldSnapshot has no range to offset, so insertedRange gives nullopt.
    loadFixture("editor.json");
    const AXElement body = element("com.example.Editor", "body");
    const auto before = core.takeSnapshot(body);
    EXPECT_EQ(before.charCount, 11);
    EXPECT_EQ(before.range, (TextRange{5, 0}));
    EXPECT_EQ(before.value, "Hello world");
    const std::string text = "\xF0\x9F\x8E\x89 hi"; // 🎉 hi: five UTF-16 units
    EXPECT_EQ(core.insertViaAX(body, text), InsertionVerification::confirmed);
    EXPECT_EQ(ax.text("com.example.Editor", "body"), "Hello\xF0\x9F\x8E\x89 hi world");
    EXPECT_EQ(TextInsertionCore::insertedRange(before, text), (TextRange{5, 5}));
    EXPECT_THAT(lines, ElementsAre("verify: confirmed via inserted range read-back", "poll: CONFIRMED on attempt 1/4"));
    EXPECT_EQ(elapsedMs(), 40);
    EXPECT_EQ(TextInsertionCore::insertedRange(TextInsertionCore::FieldSnapshot{}, text), std::nullopt);
}

// One verification scenario: the members merged into field "f", the text to insert, the expected
// verdict, the exact log lines, and the expected simulated milliseconds.
struct VerifyCase {
    const char* name;
    const char* field; // members of the field "f"
    const char* text;
    InsertionVerification verdict;
    std::vector<std::string> lines;
    double elapsedMs;
};
// Makes gtest print only the case name instead of the raw bytes of the struct.
void PrintTo(const VerifyCase& c, std::ostream* os) { *os << c.name; }

// Log lines repeated by several cases. The numbers are the character counts before and after the
// insertion.
constexpr const char* kCountRefuted0 = "verify: failed char count did not increase (0 \u2192 0)";
constexpr const char* kCountRefuted2 = "verify: failed char count did not increase (2 \u2192 2)";
constexpr const char* kCountRefuted6 = "verify: failed char count did not increase (6 \u2192 6)";
constexpr const char* kValueRefuted = "verify: failed field value unchanged";

struct VerificationCascadeTest : AccessibilityInsertionTest, ::testing::WithParamInterface<VerifyCase> {};

// Each case becomes the focused field "f", with the role defaulting to AXTextField. The poll waits
// 40 ms before each of up to four checks. A case that confirms on attempt n therefore takes 40n
// ms, and one that runs all attempts takes 160 ms. A write error, or no readback support, ends the
// call at 0 ms.
TEST_P(VerificationCascadeTest, InsertViaAX) {
    const VerifyCase& c = GetParam();
    Json field = Json::parse(c.field);
    field["id"] = "f";
    field["role"] = field.value("role", "AXTextField");
    loadApp(Json{{"focus", "f"}, {"windows", {field}}}.dump());
    const auto start = clock.now();
    EXPECT_EQ(core.insertViaAX(el("f"), c.text), c.verdict);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(msSince(start), c.elapsedMs);
}


// Worked timings: with applyAfterMs 100, the checks at 40 and 80 ms refute and the one at 120 ms
// confirms on attempt 3. With 170 ms, all four checks refute. In countOverSelection, replacing 3
// of 10 characters with 5 expects 10-3+5=12, so the count confirms. With "!hello" the count
// becomes 13, not 12, so the value read-back decides instead. In differentTextNoVerdict the caret
// moves 2→5 rather than 2→4, and the value changed without holding "hi", so no check gives a
// verdict.
INSTANTIATE_TEST_SUITE_P(
    Cases, VerificationCascadeTest,
    ::testing::Values(
        // A refutation does not end the poll; one on the last attempt fails the insertion.
        VerifyCase{"ignoredWrite", R"({"value": "Name: ", "writes": "ignore"})", "Ann", InsertionVerification::failed,
                   {kCountRefuted6, kCountRefuted6, kCountRefuted6, kCountRefuted6, "poll: FAILED on attempt 4/4"}, 160},
        VerifyCase{"emptyFieldIgnoringTheWrite", R"({"value": "", "writes": "ignore"})", "Ann", InsertionVerification::failed,
                   {kCountRefuted0, kCountRefuted0, kCountRefuted0, kCountRefuted0, "poll: FAILED on attempt 4/4"}, 160},
        VerifyCase{"rejectedWrite", R"({"value": "", "rejectWrites": -25200})", "Ann", InsertionVerification::failed,
                   {"AX set returned -25200"}, 0},
        VerifyCase{"countOverSelection", R"({"value": "0123456789", "selection": [2, 3], "appliesText": "vwxyz"})", "hello",
                   InsertionVerification::confirmed,
                   {"verify: confirmed via exact char count (10 \u2192 12)", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"otherCountFallsToTheValue", R"({"value": "0123456789", "selection": [2, 3], "appliesText": "!hello"})", "hello",
                   InsertionVerification::confirmed,
                   {"verify: confirmed via value read-back (text present, value changed)", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"countDespiteOtherText", R"({"value": "ab", "appliesText": "XY", "readErrors": {"AXValue": -25212}})", "hi",
                   InsertionVerification::confirmed,
                   {"verify: confirmed via exact char count (2 \u2192 4)", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"caretOnly",
                   R"({"value": "ab", "appliesText": "XY", "readErrors": {"AXNumberOfCharacters": -25212}})", "hi",
                   InsertionVerification::confirmed,
                   {"verify: confirmed via exact cursor advance (2 \u2192 4)", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"unchangedValue", R"({"value": "Name: Ann", "writes": "ignore", "readErrors": {"AXNumberOfCharacters": -25212}})",
                   "Ann", InsertionVerification::failed,
                   {kValueRefuted, kValueRefuted, kValueRefuted, kValueRefuted, "poll: FAILED on attempt 4/4"}, 160},
        VerifyCase{"differentTextNoVerdict", R"({"value": "ab", "appliesText": "XYZ", "readErrors": {"AXNumberOfCharacters": -25212}})",
                   "hi", InsertionVerification::unverifiable, {"poll: unverifiable after 4 attempts"}, 160},
        VerifyCase{"noReadback", R"({"settable": ["AXSelectedText"]})", "hi", InsertionVerification::unverifiable,
                   {"poll: element does not support AX readback treating as unverifiable"}, 0},
        VerifyCase{"appliedSoonEnough", R"({"value": "ab", "applyAfterMs": 30})", "hi", InsertionVerification::confirmed,
                   {"verify: confirmed via inserted range read-back", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"refutedTwiceThenConfirmed", R"({"value": "ab", "applyAfterMs": 100})", "hi", InsertionVerification::confirmed,
                   {kCountRefuted2, kCountRefuted2, "verify: confirmed via inserted range read-back", "poll: CONFIRMED on attempt 3/4"},
                   120},
        VerifyCase{"appliedTooLate", R"({"value": "ab", "applyAfterMs": 170})", "hi", InsertionVerification::failed,
                   {kCountRefuted2, kCountRefuted2, kCountRefuted2, kCountRefuted2, "poll: FAILED on attempt 4/4"}, 160},
        VerifyCase{"refutedThenSilentAtTheEnd",
                   R"({"value": "ab", "appliesText": "XYZ", "applyAfterMs": 100, "readErrors": {"AXNumberOfCharacters": -25212}})", "hi",
                   InsertionVerification::unverifiable, {kValueRefuted, kValueRefuted, "poll: unverifiable after 4 attempts"}, 160},
        VerifyCase{"staleBriefly", R"({"value": "ab", "staleMs": {"value": 30, "count": 30}})", "hi", InsertionVerification::confirmed,
                   {"verify: confirmed via inserted range read-back", "poll: CONFIRMED on attempt 1/4"}, 40},
        // A count that lags behind the caret cannot refute; the caret confirms.
        VerifyCase{"staleLong", R"({"value": "ab", "staleMs": {"value": 100, "count": 100}})", "hi", InsertionVerification::confirmed,
                   {"verify: confirmed via exact cursor advance (2 \u2192 4)", "poll: CONFIRMED on attempt 1/4"}, 40},
        // Readings that say "empty" while another reading of the field shows
        // text are not believed: they stay silent and the next check decides.
        VerifyCase{"countZeroWhileTheValueHoldsText",
                   R"({"value": "Dear team, ", "attributes": {"AXNumberOfCharacters": 0}, "readErrors": {"AXSelectedTextRange": -25212}})",
                   "hi", InsertionVerification::confirmed,
                   {"verify: confirmed via value read-back (text present, value changed)", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"countAndValueEmptyWhileTheCaretShowsText",
                   R"({"value": "Dear team, ", "attributes": {"AXNumberOfCharacters": 0, "AXValue": ""},
                       "readErrors": {"AXStringForRange": -25213}})",
                   "hi", InsertionVerification::confirmed,
                   {"verify: confirmed via exact cursor advance (11 \u2192 13)", "poll: CONFIRMED on attempt 1/4"}, 40},
        VerifyCase{"valueEmptyWhileTheCaretShowsText",
                   R"({"value": "Dear", "appliesText": " team", "attributes": {"AXValue": ""},
                       "readErrors": {"AXNumberOfCharacters": -25212, "AXStringForRange": -25213}})",
                   "hi", InsertionVerification::unverifiable, {"poll: unverifiable after 4 attempts"}, 160},
        // With nothing believable to refute by, even a write that was ignored
        // stays unverifiable, as for a field that exposes nothing at all.
        VerifyCase{"untrustedReadingsAndAnIgnoredWrite",
                   R"({"value": "Dear team, ", "writes": "ignore", "attributes": {"AXNumberOfCharacters": 0, "AXValue": ""},
                       "readErrors": {"AXStringForRange": -25213}})",
                   "hi", InsertionVerification::unverifiable, {"poll: unverifiable after 4 attempts"}, 160},
        // A value that cannot be read is silent; a count that can still refutes.
        VerifyCase{"valueUnreadable", R"({"value": "ab", "appliesText": "XYZ", "readErrors": {"AXValue": -25212}})", "hi",
                   InsertionVerification::unverifiable, {"poll: unverifiable after 4 attempts"}, 160},
        VerifyCase{"valueUnreadableIgnoredWrite", R"({"value": "ab", "writes": "ignore", "readErrors": {"AXValue": -25212}})", "hi",
                   InsertionVerification::failed,
                   {kCountRefuted2, kCountRefuted2, kCountRefuted2, kCountRefuted2, "poll: FAILED on attempt 4/4"}, 160}),
    [](const ::testing::TestParamInfo<VerifyCase>& param) { return std::string(param.param.name); });

// The fixture's count lags behind, but the caret moves from 7 to 8 for the single inserted
// character, which confirms the insertion, and the field then reads "Ship it!".
TEST_F(AccessibilityInsertionTest, TheStaleBrowserFieldIsConfirmedByItsCaretInsteadOfRefutedByItsCount) {
    loadFixture("browser-stale.json");
    const AXElement comment = element("com.example.Chromey", "comment");
    EXPECT_EQ(core.insertViaAX(comment, "!"), InsertionVerification::confirmed);
    EXPECT_THAT(lines, ElementsAre("verify: confirmed via exact cursor advance (7 \u2192 8)", "poll: CONFIRMED on attempt 1/4"));
    EXPECT_EQ(ax.text("com.example.Chromey", "comment"), "Ship it!");
}

// The count and substring reads both fail, so only the value can decide. At 40 and 80 ms the value
// has changed to "x" but lacks "hi", and those checks stay silent without refuting. At 120 ms "hi"
// is present, so the insertion is confirmed on attempt 3 after three 40 ms sleeps.
TEST_F(AccessibilityInsertionTest, APollThatConfirmsOnTheThirdAttemptSleepsThreeTimes) {
    // The application's own edit shows at once; the inserted text only after 100 ms.
    loadApp(std::string(R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextField", "value": "abc", "applyAfterMs": 100,)") +
          R"( "readErrors": {"AXNumberOfCharacters": -25212, "AXStringForRange": -25213}}]})");
    // Scheduled on the simulated clock, so the application's own edit lands 10 ms into the first
    // wait.
    desktop.after(runtime::Seconds(0.01), [this] { ax.setValue("com.example.app", "f", "x"); });
    EXPECT_EQ(core.insertViaAX(el("f"), "hi"), InsertionVerification::confirmed);
    EXPECT_THAT(lines, ElementsAre("verify: confirmed via value read-back (text present, value changed)", "poll: CONFIRMED on attempt 3/4"));
    EXPECT_EQ(elapsedMs(), 120);
}

TEST_F(AccessibilityInsertionTest, AFieldWithoutAPriorValueIsConfirmedByItsValue) {
    loadApp(R"({"windows": [{"id": "f", "role": "AXTextField", "value": "greeting: hi"}]})");
    // The snapshot is empty, so there is no prior value to compare. Finding "hi" in the current
    // value is enough to confirm.
    EXPECT_EQ(core.verifyInsertion(el("f"), "hi", TextInsertionCore::FieldSnapshot{}), InsertionVerification::confirmed);
    EXPECT_THAT(lines, ElementsAre("verify: confirmed via value read-back (no prior value captured)"));
}

TEST_F(AccessibilityInsertionTest, SubstringsFallBackToTheValueInUtf16Units) {
    // AXStringForRange fails, so substrings are cut from the value by UTF-16 index. In "a😀b", 'a'
    // is at 0, the emoji spans 1–2 and 'b' is at 3. A range of {3,2} ends at 5, past the 4 units,
    // so it gives nullopt, as do negative locations and lengths and a pair of INT64_MAX values
    // whose sum cannot fit.
    loadApp(R"({"windows": [{"id": "f", "role": "AXTextField", "value": "a\ud83d\ude00b", "readErrors": {"AXStringForRange": -25213}}]})");
    EXPECT_EQ(core.currentSubstring(el("f"), TextRange{1, 2}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(core.currentSubstring(el("f"), TextRange{3, 1}), "b");
    EXPECT_EQ(core.currentSubstring(el("f"), TextRange{3, 2}), std::nullopt);
    EXPECT_EQ(core.currentSubstring(el("f"), TextRange{-1, 1}), std::nullopt);
    EXPECT_EQ(core.currentSubstring(el("f"), TextRange{1, -1}), std::nullopt);
    EXPECT_EQ(core.currentSubstring(el("f"), TextRange{INT64_MAX, INT64_MAX}), std::nullopt);
}

TEST_F(AccessibilityInsertionTest, WrongValueTypesCountAsAbsent) {
    // Every attribute here is present but has the wrong JSON type, so each reader reports it as
    // absent. With nothing readable, fieldSupportsReadback is false.
    loadApp(R"({"windows": [{"id": "f", "role": "AXTextField", "value": "abc", "attributes": {
        "AXValue": true, "AXNumberOfCharacters": "3", "AXSelectedTextRange": {"rect": [0, 0, 1, 1]}, "AXParent": "window",
        "AXEditable": 1}}]})");
    const AXElement f = el("f");
    EXPECT_EQ(core.elementValue(f), std::nullopt);
    EXPECT_EQ(core.numberOfCharacters(f), std::nullopt);
    EXPECT_EQ(core.selectedTextRange(f), std::nullopt);
    EXPECT_FALSE(core.parentElement(f));
    EXPECT_EQ(core.axOptionalBoolAttr(f, "AXEditable"), std::nullopt);
    EXPECT_FALSE(core.fieldSupportsReadback(f));
    const struct {
        const char* value;
        std::optional<std::int64_t> count;
    } counts[] = {{"12", 12}, {"12.7", 12}, {"1e300", std::nullopt}, {"-4", -4}};
    for (const auto& c : counts) {
        loadApp(std::string(R"({"windows": [{"id": "f", "attributes": {"AXNumberOfCharacters": )") + c.value + "}}]}");
        EXPECT_EQ(core.numberOfCharacters(el("f")), c.count) << c.value;
    }
}

// --- expanded accessibility mode ---

TEST_F(AccessibilityInsertionTest, ExpandedModeOnAnElectronApplicationShowsItsTreeAndRestoresInReverse) {
    // In this fixture the composer is only visible while expanded mode is on. The three "set" log
    // lines match the first three writes. The last three writes are the restores in reverse order
    // and add no log lines. Afterwards AXManualAccessibility is back to false and the focus is
    // hidden again.
    loadFixture("electron-expanded.json");
    const auto app = core.detectApp();
    ASSERT_TRUE(app.isElectronBased);
    std::optional<AXElement> seen;
    // The operation's return value is passed back by withExpandedAccessibilityMode, as the result
    // of 7 at the end of this file shows.
    core.withExpandedAccessibilityMode(app, [&] {
        seen = core.focusedElement();
        return 0;
    });
    EXPECT_EQ(seen, element("com.example.Chatter", "composer"));
    EXPECT_THAT(lines, ElementsAre("set AXEnhancedUserInterface=true", "set AXEnhancedUserInterface=true", "set AXManualAccessibility=true"));
    EXPECT_THAT(ax.writeLog(), ElementsAre("AXApplication.AXEnhancedUserInterface", "window.AXEnhancedUserInterface",
                                           "AXApplication.AXManualAccessibility", "AXApplication.AXManualAccessibility",
                                           "window.AXEnhancedUserInterface", "AXApplication.AXEnhancedUserInterface"));
    EXPECT_EQ(ax.applicationAttribute("com.example.Chatter", "AXManualAccessibility"), platform::AXValue(false));
    EXPECT_FALSE(core.focusedElement()); // hidden again
}

TEST_F(AccessibilityInsertionTest, ExpandedModeRestoresThePreviousValues) {
    const struct {
        const char* attributes;
        bool restored;
    } cases[] = {{"{}", false}, {R"({"AXEnhancedUserInterface": true})", true}, {R"({"AXEnhancedUserInterface": false})", false},
                 {R"({"AXEnhancedUserInterface": "yes"})", false}};
    for (const auto& c : cases) {
        loadApp(std::string(R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextField", "value": ""}], "attributes": )") +
              c.attributes + "}");
        const auto restores = core.enableExpandedAccessibilityMode(core.detectApp());
        ASSERT_EQ(restores.size(), 2u) << c.attributes; // application and window; the focus reads fine
        EXPECT_EQ(restores[0].restoreValue, c.restored) << c.attributes;
        core.restoreExpandedAccessibilityMode(restores);
        EXPECT_EQ(ax.applicationAttribute("com.example.app", "AXEnhancedUserInterface"), platform::AXValue(c.restored));
    }
}

TEST_F(AccessibilityInsertionTest, ExpandedModeWithoutAWindowOrProcess) {
    loadApp(R"({"windows": []})");
    const auto restores = core.enableExpandedAccessibilityMode(core.detectApp());
    ASSERT_EQ(restores.size(), 2u);
    EXPECT_EQ(restores[0].attribute, "AXEnhancedUserInterface");
    EXPECT_EQ(restores[1].attribute, "AXManualAccessibility");
    // An AppContext with no process yields no writes and no restores.
    EXPECT_TRUE(core.enableExpandedAccessibilityMode(TextInsertionCore::AppContext{}).empty());
}

TEST_F(AccessibilityInsertionTest, FailedWritesAreLoggedAndLeftOutOfTheRestores) {
    // The window rejects writes. Its failure is logged and it gets no restore entry, so only the
    // application's entry remains.
    loadApp(R"({"focus": "f", "windows": [{"id": "w", "role": "AXWindow", "rejectWrites": -25200, "children": [
        {"id": "f", "role": "AXTextField", "value": ""}]}]})");
    const auto restores = core.enableExpandedAccessibilityMode(core.detectApp());
    EXPECT_EQ(restores.size(), 1u);
    EXPECT_THAT(lines, ElementsAre("set AXEnhancedUserInterface=true", "failed to set AXEnhancedUserInterface (-25200)"));
}

TEST_F(AccessibilityInsertionTest, ExpandedModeIsRestoredOnEveryPath) {
    loadApp(R"({"windows": []})");
    const auto app = core.detectApp();
    // The restores also run when the operation throws, so AXManualAccessibility is false again
    // afterwards.
    EXPECT_THROW(core.withExpandedAccessibilityMode(app, []() -> int { throw std::runtime_error("operation failed"); }),
                 std::runtime_error);
    EXPECT_EQ(ax.applicationAttribute("com.example.app", "AXManualAccessibility"), platform::AXValue(false));
    // The application quits during the operation: the restores fail and are logged.
    lines.clear();
    // Quitting pid 900 removes the loaded application mid-operation. Both restores then fail and
    // are logged in reverse order, and the operation's result 7 is still returned.
    const int result = core.withExpandedAccessibilityMode(app, [this] {
        desktop.workspace().quit(900);
        return 7;
    });
    EXPECT_EQ(result, 7);
    EXPECT_THAT(lines, ElementsAre("set AXEnhancedUserInterface=true", "set AXManualAccessibility=true",
                                   "failed to restore AXManualAccessibility (-25204)",
                                   "failed to restore AXEnhancedUserInterface (-25204)"));
}

} // namespace
