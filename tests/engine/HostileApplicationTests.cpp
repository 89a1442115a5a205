// Applications that answer with errors, values of the wrong type, absurd
// ranges or nothing at all: every engine operation still returns a result.
#include "EngineTestSupport.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using namespace quenbry::textinsertion;

namespace {

// Each case pairs an accessibility tree for loadApp with the three results the test expects from
// insertViaAX, readSelectedTextDetailed and replaceText; name becomes both the test name and the
// printed parameter.
struct HostileCase {
    const char* name;
    const char* app; // the accessibility entry of "com.example.app"
    InsertionVerification insertion;
    TextSelectionResult selection;
    TextInsertResult replacement;
};
// Prints only the case name, so a failing parameter shows as its name instead of a dump of the raw
// JSON and enum values.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

struct HostileApplicationTest : ::testing::TestWithParam<HostileCase>, EngineWorld {};

// Runs the operations in the order an insertion would use them; the calls without an expectation
// are made only to show that each one returns, whatever the tree holds.
TEST_P(HostileApplicationTest, EveryOperationAnswers) {
    const HostileCase& c = GetParam();
    loadApp(c.app, "/Applications/App.app");
    const auto app = core.detectApp();
    // Every case, the empty tree included, expects this bundle id, so it comes from the loaded
    // application and not from anything the tree answers.
    EXPECT_EQ(app.bundleId, "com.example.app");
    const FrontmostContext context = core.detectFrontmostContext();
    EXPECT_FALSE(context.isBrowser);
    const platform::AXElement focused = core.focusedElement();
    const platform::AXElement writable = core.resolveWritableElement(focused);
    // When no writable element resolves, the focused element, possibly an empty one, is tried
    // instead, so insertViaAX is still exercised when resolution fails.
    const platform::AXElement target = writable ? writable : focused;
    EXPECT_EQ(core.insertViaAX(target, "hi"), c.insertion);
    EXPECT_EQ(core.readSelectedTextDetailed().result, c.selection);
    // replaceText is handed the resolved writable element rather than the fallback target, with
    // range {0, 1} and empty expected texts, which leave only the range itself to be checked.
    const auto outcome = core.replaceText("hi", writable, app, TextReplaceRequest{{0, 1}, std::nullopt, "", ""});
    EXPECT_EQ(outcome.result, c.replacement);
    core.isFocusedSelectionInTextInputContext();
    core.currentSelectionRange();
    core.selectRange(1, 1);
    core.hasActiveTextInputContext(focused);
    // No tree here gives a readable AXWebArea role, so the bounded search is expected to find
    // nothing; the second clause accepts a hit only when the focused element names itself a web
    // area.
    EXPECT_TRUE(core.findWebAreaBounded(focused) == platform::AXElement() || core.elementRole(focused) == "AXWebArea");
}

// The cases cover attributes of the wrong JSON type, an error for every read, ranges at the int64
// limit with a count of 9e18, negative ranges, an application flagged to hang, and an empty tree;
// only the two range cases still confirm an insertion.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileApplicationTest,
    ::testing::Values(
        HostileCase{"wrongTypes", R"({"focus": "f", "systemWideFocusError": -25204,
            "attributes": {"AXFocusedWindow": "w", "AXEnhancedUserInterface": 3},
            "windows": [{"id": "f", "attributes": {"AXRole": 1, "AXSubrole": true, "AXValue": {"range": [0, 1]},
              "AXNumberOfCharacters": "x", "AXSelectedTextRange": "x", "AXSelectedText": 5, "AXEditable": "yes", "AXParent": 3,
              "AXChildren": "none", "AXFocusedUIElement": 2, "AXPlaceholderValue": false, "AXTitle": 4, "AXURL": 5}}]})",
                    InsertionVerification::failed, TextSelectionResult::noSelection, TextInsertResult::noFocusedField},
        HostileCase{"errors", R"({"focus": "f", "systemWideFocusError": -25200, "windows": [{"id": "f", "role": "AXTextArea",
            "value": "abc", "selection": [0, 2], "rejectWrites": -25204, "readErrors": {"AXRole": -25204, "AXValue": -25212,
              "AXNumberOfCharacters": -25205, "AXSelectedTextRange": -25200, "AXSelectedText": -25212, "AXParent": -25202,
              "AXStringForRange": -25213, "AXBoundsForRange": -25213, "AXEditable": -25205, "AXFocusedUIElement": -25212}}]})",
                    InsertionVerification::failed, TextSelectionResult::noSelection, TextInsertResult::noFocusedField},
        HostileCase{"absurdRanges", R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "abc",
            "attributes": {"AXSelectedTextRange": {"range": [9223372036854775807, 9223372036854775807]},
              "AXNumberOfCharacters": 9e18}}]})",
                    InsertionVerification::confirmed, TextSelectionResult::noSelection, TextInsertResult::accessibilityInserted},
        HostileCase{"negativeRanges", R"({"focus": "f", "windows": [{"id": "f", "role": "AXTextArea", "value": "abc",
            "attributes": {"AXSelectedTextRange": {"range": [-5, -3]}, "AXNumberOfCharacters": -1}}]})",
                    // A count of -1 in a field holding "abc" refutes nothing; the value shows "hi" arrived.
                    InsertionVerification::confirmed, TextSelectionResult::noSelection, TextInsertResult::accessibilityInserted},
        HostileCase{"hangs", R"({"focus": "f", "hangs": true, "windows": [{"id": "f", "role": "AXTextArea", "value": "abc"}]})",
                    InsertionVerification::failed, TextSelectionResult::noFocusedField, TextInsertResult::noFocusedField},
        HostileCase{"nothing", R"({})", InsertionVerification::failed, TextSelectionResult::noFocusedField,
                    TextInsertResult::noFocusedField}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.name); });

} // namespace
