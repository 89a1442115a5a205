/*
 * Tests the simulated accessibility layer by loading JSON fixtures into a SimWorld and then
 * querying it through `ax`, with the world's `clock`, `desktop` and `command` driving time,
 * applications and user actions. Every attribute read returns a result that is probed with
 * `as<T>()`, which gives a pointer to the value only when it holds that type, or is checked
 * through its `error` code. Most tests load a fixture before anything else, because element
 * lookups by bundle id and element id only resolve against a loaded tree. The cases cover typed
 * reads, UTF-16 counting, text bounds, write behaviours, stale reads, application lifetime, hidden
 * trees, trust, timeouts, overrides, control commands, state round trips and fixture validation,
 * and they also check that every fixture file matches its copy in the docs.
 */
#include "EngineWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quenbry;
using namespace quenbry::platform;
using namespace quenbry::platform::sim;
using quenbry::engine_tests::SimWorld;

namespace {

// Mixing SimWorld into the gtest fixture gives each test a fresh world whose members (`ax`,
// `desktop`, `clock`, `command`, `loadFixture`) are used unqualified.
struct SimAccessibilityTest : ::testing::Test, SimWorld {
    // When the system-wide read fails or holds no element, this returns a default-constructed
    // AXElement. Tests treat that as false, as in `EXPECT_FALSE(focused())`.
    AXElement focused() {
        auto result = ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement");
        const AXElement* element = result.as<AXElement>();
        return element != nullptr ? *element : AXElement();
    }
    std::string stringAttr(AXElement e, const char* attribute) {
        auto result = ax.copyAttributeValue(e, attribute);
        return result.as<std::string>() != nullptr ? *result.as<std::string>() : "<none>";
    }
};

// Each attribute answers in its own C++ type: counts as double, ranges as AXRange, flags as bool,
// links as AXElement and children as a vector. The 11 characters are the length of "Hello world",
// and {5, 0} is a caret just after "Hello".
TEST_F(SimAccessibilityTest, AFixtureGivesTheFocusedFieldWithTypedAttributes) {
    loadFixture("editor.json");
    const AXElement body = ax.element("com.example.Editor", "body");
    EXPECT_EQ(focused(), body);
    EXPECT_EQ(stringAttr(body, "AXRole"), "AXTextArea");
    EXPECT_EQ(stringAttr(body, "AXValue"), "Hello world");
    EXPECT_EQ(*ax.copyAttributeValue(body, "AXNumberOfCharacters").as<double>(), 11);
    EXPECT_EQ(*ax.copyAttributeValue(body, "AXSelectedTextRange").as<AXRange>(), (AXRange{5, 0}));
    EXPECT_EQ(*ax.copyAttributeValue(body, "AXEditable").as<bool>(), true);
    const AXElement scroll = *ax.copyAttributeValue(body, "AXParent").as<AXElement>();
    EXPECT_EQ(scroll, ax.element("com.example.Editor", "scroll"));
    EXPECT_EQ(*ax.copyAttributeValue(scroll, "AXChildren").as<std::vector<AXElement>>(), std::vector<AXElement>{body});
    // Quitting 501 later invalidates the editor's elements, which ties this pid to the editor in
    // this fixture. Asking for its application element twice must give equal handles.
    const AXElement app = ax.applicationElement(501);
    EXPECT_EQ(app, ax.applicationElement(501));
    EXPECT_EQ(*ax.copyAttributeValue(app, "AXFocusedWindow").as<AXElement>(), ax.element("com.example.Editor", "main"));
    EXPECT_EQ(*ax.copyAttributeValue(app, "AXFocusedUIElement").as<AXElement>(), body);
    // A known attribute with nothing set (noValue) is kept apart from a name the element does not
    // support at all (attributeUnsupported).
    EXPECT_EQ(ax.copyAttributeValue(body, "AXSubrole").error, axerror::noValue);
    EXPECT_EQ(ax.copyAttributeValue(body, "AXNoSuchThing").error, axerror::attributeUnsupported);
}

// The emoji is one character but two UTF-16 units, so "a😀b" counts 1 + 2 + 1 = 4, and the
// selection {1, 2} covers exactly the emoji.
TEST_F(SimAccessibilityTest, TextIsCountedInUtf16UnitsBothWays) {
    loadFixture("editor.json");
    ax.setValue("com.example.Editor", "body", "a\xF0\x9F\x98\x80" "b", AXRange{1, 2}); // a😀b
    const AXElement body = ax.element("com.example.Editor", "body");
    EXPECT_EQ(*ax.copyAttributeValue(body, "AXNumberOfCharacters").as<double>(), 4);
    EXPECT_EQ(*ax.copyAttributeValue(body, "AXSelectedText").as<std::string>(), "\xF0\x9F\x98\x80");
    auto sub = ax.copyParameterizedAttributeValue(body, "AXStringForRange", AXRange{3, 1});
    EXPECT_EQ(*sub.as<std::string>(), "b");
    // {3, 2} would end at 5, past the 4 units of text, so the range is rejected instead of being
    // clamped.
    EXPECT_EQ(ax.copyParameterizedAttributeValue(body, "AXStringForRange", AXRange{3, 2}).error, axerror::illegalArgument);
    // Replacing the two-unit selection with another two-unit emoji leaves a caret at 1 + 2 = 3,
    // after the inserted text.
    EXPECT_EQ(ax.setAttributeValue(body, "AXSelectedText", std::string("\xF0\x9F\x91\x8D")), axerror::success); // 👍
    EXPECT_EQ(ax.text("com.example.Editor", "body"), "a\xF0\x9F\x91\x8D" "b");
    EXPECT_EQ(ax.selection("com.example.Editor", "body"), (AXRange{3, 0}));
}

TEST_F(SimAccessibilityTest, BoundsFollowLinesAndColumns) {
    loadFixture("editor.json");
    ax.setValue("com.example.Editor", "body", "one\ntwo\nthree");
    const AXElement body = ax.element("com.example.Editor", "body");
    auto oneLine = ax.copyParameterizedAttributeValue(body, "AXBoundsForRange", AXRange{5, 2});
    EXPECT_EQ(*oneLine.as<AXRect>(), (AXRect{108, 216, 16, 16}));
    auto threeLines = ax.copyParameterizedAttributeValue(body, "AXBoundsForRange", AXRange{1, 10});
    EXPECT_EQ(*threeLines.as<AXRect>(), (AXRect{100, 200, 400, 48}));
}

// One row of the write-behaviour table: the field's extra JSON, the error the write must return,
// how long to run the clock before the second check, and the text expected at that point.
struct WriteCase {
    const char* name;
    const char* element; // members of the field's fixture entry
    AXError result;
    double checkAfterMs;
    const char* valueThen;
};

// Parameterised over WriteCase rows while still owning a full SimWorld per case.
class SimAccessibilityWrites : public ::testing::TestWithParam<WriteCase>, public SimWorld {};

// Each case builds one app holding a single text field "f" with text "abc", then replaces its
// selection with "XY". The expected "abcXY" shows that the write lands after "abc".
TEST_P(SimAccessibilityWrites, FieldBehaviours) {
    const WriteCase& c = GetParam();
    Json field = Json::parse(c.element);
    // These assignments come after parsing, so a case's JSON cannot change the id, role or
    // starting text. Only behaviour members vary.
    field["id"] = "f";
    field["role"] = "AXTextField";
    field["value"] = "abc";
    // The application is launched before the fixture that names it, and the fixture then marks it
    // frontmost.
    desktop.workspace().launch(RunningApplication{"com.example.app", "App", 0, ""}, true);
    desktop.loadFixture(Json{{"workspace", {{"applications", {{{"bundleId", "com.example.app"}, {"frontmost", true}}}}}},
                             {"accessibility", {{"applications", {{"com.example.app", {{"focus", "f"}, {"windows", {field}}}}}}}}});
    const AXElement f = ax.element("com.example.app", "f");
    EXPECT_EQ(ax.setAttributeValue(f, "AXSelectedText", std::string("XY")), c.result);
    // Right after the write, only a successful write with no "writes" or "applyAfterMs" member
    // shows up. An "appliesText" field shows its own lowercase text, and every other case still
    // reads "abc".
    EXPECT_EQ(ax.text("com.example.app", "f"), c.result == axerror::success && !field.contains("writes") && !field.contains("applyAfterMs")
                                                   ? std::optional<std::string>(field.contains("appliesText") ? "abcxy" : "abcXY")
                                                   : std::optional<std::string>("abc"));
    // Runs the simulated clock by the case's delay in seconds, for example 120 ms as 0.12 s, which
    // is exactly when "appliesLater" lands its text.
    clock.advance(runtime::Seconds(c.checkAfterMs / 1000.0));
    EXPECT_EQ(ax.text("com.example.app", "f"), c.valueThen);
}

// The five rows cover immediate, ignored, rejected, delayed and substituted writes. The lambda
// turns each row's name into the test's name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimAccessibilityWrites,
    ::testing::Values(WriteCase{"applies", "{}", axerror::success, 0, "abcXY"},
                      WriteCase{"ignores", R"({"writes": "ignore"})", axerror::success, 500, "abc"},
                      WriteCase{"rejects", R"({"rejectWrites": -25200})", axerror::failure, 500, "abc"},
                      WriteCase{"appliesLater", R"({"applyAfterMs": 120})", axerror::success, 120, "abcXY"},
                      WriteCase{"appliesOtherText", R"({"appliesText": "xy"})", axerror::success, 0, "abcxy"}),
    [](const ::testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// After the insert, value and length still answer the old "Ship it" and 7, while the selection
// already reports the caret at 8. By 0.1 s later, all of them agree on "Ship it!".
TEST_F(SimAccessibilityTest, StaleReadsAnswerThePreviousStateForTheirTime) {
    loadFixture("browser-stale.json");
    const AXElement comment = ax.element("com.example.Chromey", "comment");
    ASSERT_EQ(ax.setAttributeValue(comment, "AXSelectedText", std::string("!")), axerror::success);
    EXPECT_EQ(stringAttr(comment, "AXValue"), "Ship it");
    EXPECT_EQ(*ax.copyAttributeValue(comment, "AXNumberOfCharacters").as<double>(), 7);
    EXPECT_EQ(*ax.copyAttributeValue(comment, "AXSelectedTextRange").as<AXRange>(), (AXRange{8, 0})); // the range is fresh
    clock.advance(runtime::Seconds(0.1));
    EXPECT_EQ(stringAttr(comment, "AXValue"), "Ship it!");
    EXPECT_EQ(*ax.copyAttributeValue(comment, "AXNumberOfCharacters").as<double>(), 8);
}

TEST_F(SimAccessibilityTest, ATreeBelongsToItsApplication) {
    loadFixture("editor.json");
    const AXElement body = ax.element("com.example.Editor", "body");
    // The edit makes the text differ from the fixture, so the relaunch check can show that the new
    // instance does not keep it.
    ASSERT_EQ(ax.setAttributeValue(body, "AXSelectedText", std::string(",")), axerror::success);
    // Once the process quits, each route to its tree fails in its own way: its elements are
    // invalid, its application element cannot complete, system-wide focus has no value and lookups
    // by id throw.
    desktop.workspace().quit(501);
    EXPECT_EQ(ax.copyAttributeValue(body, "AXValue").error, axerror::invalidUIElement);
    EXPECT_EQ(ax.copyAttributeValue(ax.applicationElement(501), "AXFocusedUIElement").error, axerror::cannotComplete);
    EXPECT_EQ(ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement").error, axerror::noValue);
    EXPECT_THROW(ax.element("com.example.Editor", "body"), SimError);
    // A new instance starts from the fixture's tree.
    desktop.workspace().launch(RunningApplication{"com.example.Editor", "Editor", 0, "/Applications/Editor.app"}, true);
    EXPECT_EQ(ax.text("com.example.Editor", "body"), "Hello world");
    // The relaunched tree gives new element handles, so old handles never alias it.
    EXPECT_NE(ax.element("com.example.Editor", "body"), body);
}

// In this fixture the window reports no children and nothing is focused until the application's
// AXManualAccessibility is set true. Setting it false hides the tree again.
TEST_F(SimAccessibilityTest, AHiddenTreeAppearsOnlyOnceExpandedAccessibilityIsOn) {
    loadFixture("electron-expanded.json");
    const AXElement app = ax.applicationElement(720);
    const AXElement window = *ax.copyAttributeValue(app, "AXFocusedWindow").as<AXElement>();
    EXPECT_TRUE(ax.copyAttributeValue(window, "AXChildren").as<std::vector<AXElement>>()->empty());
    EXPECT_EQ(ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement").error, axerror::noValue);
    EXPECT_EQ(ax.copyAttributeValue(app, "AXManualAccessibility").error, axerror::attributeUnsupported); // never set
    EXPECT_EQ(ax.setAttributeValue(app, "AXEnhancedUserInterface", true), axerror::success); // not the one this app needs
    EXPECT_FALSE(focused());
    EXPECT_EQ(ax.setAttributeValue(app, "AXManualAccessibility", true), axerror::success);
    EXPECT_EQ(focused(), ax.element("com.example.Chatter", "composer"));
    EXPECT_EQ(ax.copyAttributeValue(window, "AXChildren").as<std::vector<AXElement>>()->size(), 1u);
    EXPECT_EQ(ax.setAttributeValue(app, "AXManualAccessibility", false), axerror::success);
    EXPECT_FALSE(focused());
}

TEST_F(SimAccessibilityTest, TheSystemWideFocusReadCanFailWhileTheApplicationsWorks) {
    loadFixture("editor.json");
    // The spec replaces the editor's tree with one field. Its systemWideFocusError makes only the
    // system-wide focus read fail, as cannotComplete, while the application's own focus read still
    // answers "f".
    SimAXApplicationSpec spec = parseAXApplication(
        Json::parse(R"({"focus": "f", "systemWideFocusError": -25204, "windows": [{"id": "f", "role": "AXTextField", "value": ""}]})"), "");
    ax.defineApplication("com.example.Editor", spec);
    EXPECT_EQ(ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement").error, axerror::cannotComplete);
    EXPECT_EQ(*ax.copyAttributeValue(ax.applicationElement(501), "AXFocusedUIElement").as<AXElement>(),
              ax.element("com.example.Editor", "f"));
}

// An element with `hangs` set makes each call use up the full messaging timeout on the simulated
// clock before it fails with cannotComplete.
TEST_F(SimAccessibilityTest, AHangingElementWaitsForTheMessagingTimeoutOnTheClock) {
    loadFixture("editor.json");
    SimAXApplicationSpec spec;
    spec.windows.push_back(SimAXElementSpec{.id = "w", .role = "AXWindow", .hangs = true});
    ax.defineApplication("com.example.Editor", spec);
    const AXElement w = ax.element("com.example.Editor", "w");
    EXPECT_EQ(ax.copyAttributeValue(w, "AXRole").error, axerror::cannotComplete);
    EXPECT_NEAR(elapsedMs(), SimAccessibility::kDefaultMessagingTimeout * 1000, 1e-6);
    // The timeout set on the element applies to its next call, so total elapsed time grows by 250
    // ms and not by the default again.
    ax.setMessagingTimeout(w, 0.25);
    EXPECT_EQ(ax.setAttributeValue(w, "AXEnhancedUserInterface", true), axerror::cannotComplete);
    EXPECT_NEAR(elapsedMs(), SimAccessibility::kDefaultMessagingTimeout * 1000 + 250, 1e-6);
}

TEST_F(SimAccessibilityTest, WithoutTrustEveryCallFails) {
    loadFixture("editor.json");
    EXPECT_TRUE(ax.isProcessTrusted());
    // The control command flips trust, and from then on both reads and writes return apiDisabled.
    EXPECT_EQ(command(R"({"op": "ax-trust", "trusted": false})")["ok"], true);
    EXPECT_FALSE(ax.isProcessTrusted());
    EXPECT_EQ(ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement").error, axerror::apiDisabled);
    EXPECT_EQ(ax.setAttributeValue(ax.element("com.example.Editor", "body"), "AXValue", std::string("x")), axerror::apiDisabled);
    // `ax.text` reads the simulator directly and is not gated by trust, so it can confirm that the
    // rejected write changed nothing.
    EXPECT_EQ(ax.text("com.example.Editor", "body"), "Hello world");
}

// Fixture `attributes` answer in the JSON's own type and not the attribute's usual one: a number
// comes back as double, a string stays a string even for a range attribute, and `{"other": ...}`
// becomes AXOtherValue. Each `readErrors` code is returned in place of the value, for plain and
// parameterised attributes alike.
TEST_F(SimAccessibilityTest, OverriddenAttributesAnswerWithTheirOwnType) {
    loadFixture("editor.json");
    ax.defineApplication("com.example.Editor", parseAXApplication(Json::parse(R"({"focus": "f", "windows": [
        {"id": "f", "role": "AXTextField", "value": "abc",
         "attributes": {"AXValue": 42, "AXSelectedTextRange": "0,1", "AXURL": {"other": "CFData"}},
         "readErrors": {"AXNumberOfCharacters": -25212, "AXStringForRange": -25213}}]})"), ""));
    const AXElement f = ax.element("com.example.Editor", "f");
    EXPECT_EQ(*ax.copyAttributeValue(f, "AXValue").as<double>(), 42);
    EXPECT_EQ(ax.copyAttributeValue(f, "AXValue").as<std::string>(), nullptr);
    EXPECT_EQ(*ax.copyAttributeValue(f, "AXSelectedTextRange").as<std::string>(), "0,1");
    EXPECT_EQ(*ax.copyAttributeValue(f, "AXURL").as<AXOtherValue>(), AXOtherValue{"CFData"});
    EXPECT_EQ(ax.copyAttributeValue(f, "AXNumberOfCharacters").error, axerror::noValue);
    EXPECT_EQ(ax.copyParameterizedAttributeValue(f, "AXStringForRange", AXRange{0, 1}).error,
              axerror::parameterizedAttributeUnsupported);
}

// Control commands act as the user: focus moves, and the reply carries the resulting selection.
// "cats" leaves the caret at [4, 0], and a selection of 9 from location 1 is clamped to the 3
// units left, giving [1, 3].
TEST_F(SimAccessibilityTest, ControlCommandsActAsTheUser) {
    loadFixture("web-area.json");
    EXPECT_EQ(command(R"({"op": "ax-focus", "bundleId": "com.apple.Safari", "element": "search"})")["ok"], true);
    EXPECT_EQ(focused(), ax.element("com.apple.Safari", "search"));
    Json reply = command(R"({"op": "ax-set-value", "bundleId": "com.apple.Safari", "element": "search", "value": "cats"})");
    EXPECT_EQ(reply["selection"], Json::parse("[4, 0]"));
    reply = command(R"({"op": "ax-select", "bundleId": "com.apple.Safari", "element": "search", "location": 1, "length": 9})");
    EXPECT_EQ(reply["selection"], Json::parse("[1, 3]"));
    // Each failure names what it could not find: a missing element, an element without text, or an
    // application that is not running.
    EXPECT_EQ(command(R"({"op": "ax-focus", "bundleId": "com.apple.Safari", "element": "nope"})")["error"],
              "no element nope in com.apple.Safari");
    EXPECT_EQ(command(R"({"op": "ax-select", "bundleId": "com.apple.Safari", "element": "window", "location": 0, "length": 1})")["error"],
              "element window holds no text");
    EXPECT_EQ(command(R"({"op": "ax-focus", "bundleId": "com.example.gone", "element": "x"})")["error"],
              "no running application with bundleId com.example.gone");
}

// Edits and focus appear in `desktop.state()`, and loading that state into a fresh world must
// reproduce it exactly, including untouched elements such as "page".
TEST_F(SimAccessibilityTest, TheStateLoadsBackAsAFixture) {
    loadFixture("web-area.json");
    ax.setValue("com.apple.Safari", "search", "dogs");
    ax.focus("com.apple.Safari", "search");
    const Json state = desktop.state();
    EXPECT_EQ(state["accessibility"]["applications"]["com.apple.Safari"]["focus"], "search");
    SimWorld other;
    other.desktop.loadFixture(state);
    EXPECT_EQ(other.ax.text("com.apple.Safari", "search"), "dogs");
    EXPECT_EQ(other.ax.text("com.apple.Safari", "page"), "Once upon a time");
    EXPECT_EQ(other.desktop.state(), state);
}

// Each bad section must throw a SimError whose message starts with the path of the offending
// value. After all of them, the editor loaded first must be unchanged, which shows that a bad
// section is rejected whole.
TEST_F(SimAccessibilityTest, ABadSectionIsRejectedWholeAndNamesTheValue) {
    loadFixture("editor.json");
    const char* bad[][2] = {
        {R"({"applications": {"a": {"focus": "x", "windows": []}}})", "/accessibility/applications/a/focus: no element with id x"},
        {R"({"applications": {"a": {"windows": [{"id": "x"}, {"id": "x"}]}}})", "/accessibility/applications/a/windows/1/id: id x is used twice"},
        {R"({"applications": {"a": {"windows": [{"colour": "red"}]}}})", "/accessibility/applications/a/windows/0/colour: unknown member"},
        {R"({"applications": {"a": {"windows": [{"selection": [1]}]}}})", "/accessibility/applications/a/windows/0/selection: expected [location, length] (integers)"},
        {R"({"applications": {"a": {"attributes": {"AXFoo": {"date": 1}}}}})", "/accessibility/applications/a/attributes/AXFoo/date: unknown value type (known: range, point, size, rect, url, other)"},
    };
    for (const auto& [section, message] : bad) {
        try {
            desktop.loadFixture(Json{{"accessibility", Json::parse(section)}});
            // Reached only when loading did not throw.
            ADD_FAILURE() << section;
        } catch (const SimError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    EXPECT_EQ(ax.text("com.example.Editor", "body"), "Hello world");
}

// An unreadable file yields an empty string, which the docs test rejects through its empty check.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The documentation shows every fixture the tests load, as it stands.
TEST(SimAccessibilityDocs, EveryFixtureIsDocumentedAsItIs) {
    const std::string docs = readText(std::filesystem::path(QUENBRY_SOURCE_DIR) / "docs/sim-desktop.md");
    ASSERT_FALSE(docs.empty());
    int documented = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUENBRY_ENGINE_FIXTURES)) {
        // A fixture is documented where its backticked path appears followed by a colon, with its
        // JSON in the next fenced block.
        const std::string name = "`tests/engine/fixtures/" + entry.path().filename().string() + "`:";
        const std::size_t mention = docs.find(name);
        ASSERT_NE(mention, std::string::npos) << name;
        const std::size_t open = docs.find("```json\n", mention);
        // The closing fence is searched for from just past the 8 characters of the opening
        // "```json\n".
        const std::size_t close = docs.find("```", open + 8);
        ASSERT_NE(close, std::string::npos) << name;
        // Both sides are compared as parsed JSON, so whitespace and formatting in the docs do not
        // matter.
        EXPECT_EQ(Json::parse(docs.substr(open + 8, close - open - 8)), Json::parse(readText(entry.path()))) << name;
        ++documented;
    }
    // Pins the number of fixture files at 8, so adding or removing one also needs this count
    // changed.
    EXPECT_EQ(documented, 8);
}

} // namespace
