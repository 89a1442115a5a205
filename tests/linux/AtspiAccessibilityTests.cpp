// The AT-SPI accessibility backend against a real GTK application on a
// private X display and session bus.
#include "AtspiWorld.h"

#include "quenbry/platform/linux/AtspiAccessibility.h"

#include <gmock/gmock.h>

#include <signal.h>

namespace quenbry::test {
namespace {

using namespace platform;

// Adds helpers that read one attribute through the AT-SPI backend and turn failures into a default
// value, so a failing read shows up as an assertion mismatch rather than a null dereference.
class AtspiAccessibilityTest : public AtspiWorld {
protected:
    linuxos::AtspiAccessibility ax;

    // The application with its focused field, once the registry lists it
    // (its accessibility joins the bus a little after its window shows).
    std::unique_ptr<ChildProcess> startApp(const std::vector<std::string>& options) {
        // Hides the base startApp, calls it explicitly, then waits for the focused field in the
        // registry, returning null with a recorded failure when it never appears.
        auto app = AtspiWorld::startApp(options);
        if (app && !waitForFocus(ax, app->pid())) {
            ADD_FAILURE() << "the application's focused field never showed in the registry";
            return nullptr;
        }
        return app;
    }

    // When the system-wide element reports no focused element, this records a non-fatal failure
    // with the error code and returns an empty AXElement.
    AXElement focused() {
        const auto result = ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement");
        const auto* element = result.as<AXElement>();
        EXPECT_NE(element, nullptr) << "error " << result.error;
        return element != nullptr ? *element : AXElement();
    }
    std::string string(AXElement element, std::string_view attribute) {
        const auto result = ax.copyAttributeValue(element, attribute);
        const auto* value = result.as<std::string>();
        // A failed read becomes a marker such as <error N>, which no expected text equals, so the
        // failure message shows the code.
        return value != nullptr ? *value : "<error " + std::to_string(result.error) + ">";
    }
    AXElement elementAttribute(AXElement element, std::string_view attribute) {
        const auto result = ax.copyAttributeValue(element, attribute);
        const auto* value = result.as<AXElement>();
        return value != nullptr ? *value : AXElement();
    }
    std::optional<AXRange> range(AXElement element) {
        const auto result = ax.copyAttributeValue(element, "AXSelectedTextRange");
        const auto* value = result.as<AXRange>();
        // Any error, or a value of another type, gives nullopt.
        return value != nullptr ? std::optional<AXRange>(*value) : std::nullopt;
    }
};

TEST_F(AtspiAccessibilityTest, TheFocusedFieldItsWindowAndItsApplicationInTheProductsVocabulary) {
    auto app = startApp({"--focus", "entry", "--entry", "Re: minutes"});
    ASSERT_TRUE(app);
    EXPECT_TRUE(ax.isProcessTrusted());

    const AXElement entry = focused();
    EXPECT_EQ(string(entry, "AXRole"), "AXTextField");
    EXPECT_EQ(string(entry, "AXPlaceholderValue"), "Subject");
    EXPECT_EQ(string(entry, "AXValue"), "Re: minutes");
    // AXEditable is read twice, once to check that it is a bool and once for its value.
    EXPECT_EQ(ax.copyAttributeValue(entry, "AXEditable").as<bool>() != nullptr &&
                  *ax.copyAttributeValue(entry, "AXEditable").as<bool>(),
              true);
    // The same element gives the same reference every time.
    EXPECT_EQ(focused(), entry);

    const AXElement application = ax.applicationElement(app->pid());
    EXPECT_EQ(elementAttribute(ax.systemWideElement(), "AXFocusedApplication"), application);
    EXPECT_EQ(string(application, "AXRole"), "AXApplication");
    EXPECT_EQ(elementAttribute(application, "AXFocusedUIElement"), entry);
    const AXElement window = elementAttribute(application, "AXFocusedWindow");
    EXPECT_EQ(string(window, "AXRole"), "AXWindow");
    EXPECT_EQ(string(window, "AXTitle"), "Quenbry GTK Notes");
    EXPECT_EQ(elementAttribute(window, "AXParent"), application);

    // Up from the field: containers, then the window.
    AXElement current = entry;
    // Takes at most six steps up and stops early at a null parent or at the window, so a broken
    // parent chain ends the loop.
    for (int i = 0; i < 6 && current && current != window; ++i) {
        current = elementAttribute(current, "AXParent");
    }
    EXPECT_EQ(current, window);

    app->writeLine("focus view");
    // The application confirms the command on stdout, but the registry learns of the focus change
    // later, so the next check polls.
    ASSERT_EQ(app->nextStdoutLine(std::chrono::seconds(10)), "ok");
    ASSERT_TRUE(eventually([&] {
        const auto now = ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement");
        return now.as<AXElement>() != nullptr && *now.as<AXElement>() != entry;
    }));
    const AXElement view = focused();
    EXPECT_EQ(string(view, "AXRole"), "AXTextArea");
    EXPECT_EQ(string(elementAttribute(view, "AXParent"), "AXRole"), "AXScrollArea");
}

// Offsets and counts are UTF-16 units whatever AT-SPI counts.
TEST_F(AtspiAccessibilityTest, TextReadsCountUtf16UnitsAcrossCharactersOutsideTheBasicPlane) {
    auto app = startApp({"--focus", "view", "--view", "a\xF0\x9F\x98\x80" "b \xC3\xA9t\xC3\xA9"}); // a😀b été
    ASSERT_TRUE(app);
    const AXElement view = focused();
    EXPECT_EQ(string(view, "AXValue"), "a\xF0\x9F\x98\x80" "b \xC3\xA9t\xC3\xA9");
    const auto count = ax.copyAttributeValue(view, "AXNumberOfCharacters");
    ASSERT_NE(count.as<double>(), nullptr);
    // In UTF-16 units, a counts 1, the emoji 2, b 1, the space 1, é 1, t 1 and é 1, which totals
    // 8.
    EXPECT_EQ(*count.as<double>(), 8.0);
    EXPECT_EQ(range(view), (AXRange{8, 0})); // the caret at the end

    // Offset 3 is b, because a is at 0 and the emoji takes 1 and 2.
    ASSERT_EQ(ax.setAttributeValue(view, "AXSelectedTextRange", AXRange{3, 1}), axerror::success);
    EXPECT_EQ(range(view), (AXRange{3, 1}));
    EXPECT_EQ(string(view, "AXSelectedText"), "b");

    // Units 1 and 2 cover exactly the emoji's surrogate pair, so the whole character comes back.
    const auto emoji = ax.copyParameterizedAttributeValue(view, "AXStringForRange", AXRange{1, 2});
    ASSERT_NE(emoji.as<std::string>(), nullptr);
    EXPECT_EQ(*emoji.as<std::string>(), "\xF0\x9F\x98\x80");
    const auto bounds = ax.copyParameterizedAttributeValue(view, "AXBoundsForRange", AXRange{0, 4});
    ASSERT_NE(bounds.as<AXRect>(), nullptr) << bounds.error;
    EXPECT_GT(bounds.as<AXRect>()->width, 0);
    EXPECT_GT(bounds.as<AXRect>()->height, 0);

    struct Bad {
        const char* attribute;
        AXRange range;
    };
    // {7,2} ends at 9, past the 8 units; {-1,1} starts before the text; {2,1} begins inside the
    // emoji.
    for (const Bad& bad : {Bad{"AXStringForRange", {7, 2}}, Bad{"AXStringForRange", {-1, 1}},
                           Bad{"AXBoundsForRange", {2, 1}} /* half a surrogate pair */}) {
        EXPECT_EQ(ax.copyParameterizedAttributeValue(view, bad.attribute, bad.range).error, axerror::illegalArgument)
            << bad.attribute << " " << bad.range.location << "," << bad.range.length;
    }
    // A caret at 2 would sit between the emoji's two units, {0,9} runs one unit past the end, and
    // a string where a range is expected is refused as well.
    EXPECT_EQ(ax.setAttributeValue(view, "AXSelectedTextRange", AXRange{2, 0}), axerror::illegalArgument);
    EXPECT_EQ(ax.setAttributeValue(view, "AXSelectedTextRange", AXRange{0, 9}), axerror::illegalArgument);
    EXPECT_EQ(ax.setAttributeValue(view, "AXSelectedTextRange", std::string("0")), axerror::illegalArgument);
    EXPECT_EQ(range(view), (AXRange{3, 1})); // the refused writes changed nothing
}

// One write scenario: the field, its initial text, the selection set first, the attribute written
// and its text, then the text and caret expected afterwards, with offsets in UTF-16 units.
struct WriteCase {
    const char* field;
    const char* initial;
    AXRange selection;
    const char* attribute;
    const char* written;
    const char* expected;
    AXRange caret;
};

class AtspiWriteTest : public AtspiAccessibilityTest, public ::testing::WithParamInterface<WriteCase> {};

// Writes land in the application and leave the caret where a typist's would.
TEST_P(AtspiWriteTest, WritesLandInTheApplication) {
    const WriteCase& c = GetParam();
    auto app = startApp({"--focus", c.field, std::string("--") + c.field, c.initial});
    ASSERT_TRUE(app);
    const AXElement field = focused();
    const auto settable = ax.isAttributeSettable(field, c.attribute);
    EXPECT_EQ(settable.error, axerror::success);
    EXPECT_TRUE(settable.settable);
    // The selection is set first because a write to AXSelectedText replaces it, or inserts at it
    // when its length is zero.
    ASSERT_EQ(ax.setAttributeValue(field, "AXSelectedTextRange", c.selection), axerror::success);
    ASSERT_EQ(ax.setAttributeValue(field, c.attribute, std::string(c.written)), axerror::success);
    // The result is checked both against the application's own report and by reading AXValue back
    // through accessibility.
    EXPECT_EQ(appText(*app)[c.field], c.expected);
    EXPECT_EQ(string(field, "AXValue"), c.expected);
    EXPECT_EQ(range(field), c.caret);
}

// Caret arithmetic in UTF-16 units: replacing two at {4,3} with 2 plus the two-unit emoji ends at
// 7, and with zwei at 8. Inserting xy after é at 1 ends at 3. Whole-value writes end at the new
// length whatever selection was set, 9 for brand new and 8+1+8 = 17 for the two lines.
INSTANTIATE_TEST_SUITE_P(
    EntryAndView, AtspiWriteTest,
    ::testing::Values(
        // Replaces the selection; the caret follows the new text (UTF-16: the emoji counts 2).
        WriteCase{"entry", "one two three", {4, 3}, "AXSelectedText", "2\xF0\x9F\x98\x80", "one 2\xF0\x9F\x98\x80 three", {7, 0}},
        WriteCase{"view", "one two three", {4, 3}, "AXSelectedText", "zwei", "one zwei three", {8, 0}},
        // With only a caret, inserts at it.
        WriteCase{"view", "\xC3\xA9t\xC3\xA9", {1, 0}, "AXSelectedText", "xy", "\xC3\xA9xyt\xC3\xA9", {3, 0}},
        // The whole value; the caret at the end.
        WriteCase{"entry", "old", {0, 0}, "AXValue", "brand new", "brand new", {9, 0}},
        WriteCase{"view", "old", {1, 1}, "AXValue", "line one\nline two", "line one\nline two", {17, 0}}),
    [](const auto& param) { return std::string(param.param.field) + "_" + std::to_string(param.index); });

TEST_F(AtspiAccessibilityTest, ContainersAndWindowsTakeNoTextWrites) {
    auto app = startApp({"--focus", "view"});
    ASSERT_TRUE(app);
    const AXElement window = elementAttribute(ax.applicationElement(app->pid()), "AXFocusedWindow");
    ASSERT_TRUE(window);
    // Asking whether a window's AXValue is settable succeeds and answers no, and the write itself
    // fails as unsupported.
    const auto settable = ax.isAttributeSettable(window, "AXValue");
    EXPECT_EQ(settable.error, axerror::success);
    EXPECT_FALSE(settable.settable);
    EXPECT_EQ(ax.setAttributeValue(window, "AXValue", std::string("x")), axerror::attributeUnsupported);
    EXPECT_EQ(ax.setAttributeValue(ax.applicationElement(app->pid()), "AXManualAccessibility", true),
              axerror::attributeUnsupported);
    // A window has no text selection to read.
    EXPECT_EQ(ax.copyAttributeValue(window, "AXSelectedTextRange").error, axerror::attributeUnsupported);
}

TEST_F(AtspiAccessibilityTest, ElementsOfAnApplicationThatQuitFailAsTheInterfaceSays) {
    auto app = startApp({"--focus", "view"});
    ASSERT_TRUE(app);
    const AXElement view = focused();
    const int pid = app->pid();
    app->writeLine("quit");
    // wait() returns only after the process has exited, so every call below meets an application
    // that is gone.
    app->wait();
    // The kept element fails as invalid, while the application element rebuilt from the dead pid
    // cannot complete, and the system-wide focus has no value at all.
    EXPECT_EQ(ax.copyAttributeValue(view, "AXValue").error, axerror::invalidUIElement);
    EXPECT_EQ(ax.setAttributeValue(view, "AXSelectedText", std::string("x")), axerror::invalidUIElement);
    EXPECT_EQ(ax.copyAttributeValue(ax.applicationElement(pid), "AXRole").error, axerror::cannotComplete);
    EXPECT_EQ(ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement").error, axerror::noValue);
    // An element built from a bare number fails as invalid too.
    EXPECT_EQ(ax.copyAttributeValue(AXElement(12345), "AXRole").error, axerror::invalidUIElement);
}

// An application that stops answering costs the caller the messaging
// time-out, then the call fails.
TEST_F(AtspiAccessibilityTest, AStoppedApplicationFailsAfterTheMessagingTimeout) {
    auto app = startApp({"--focus", "view", "--view", "kept"});
    ASSERT_TRUE(app);
    const AXElement view = focused();
    // A negative timeout is refused.
    EXPECT_EQ(ax.setMessagingTimeout(view, -1), axerror::illegalArgument);
    ASSERT_EQ(ax.setMessagingTimeout(view, 0.2), axerror::success);
    ::kill(app->pid(), SIGSTOP);
    // The application is stopped during these two calls, so each waits out the 0.2 second timeout
    // and then fails with cannotComplete.
    const auto stalled = ax.copyAttributeValue(view, "AXValue");
    const auto write = ax.setAttributeValue(view, "AXSelectedText", std::string("x"));
    ::kill(app->pid(), SIGCONT);
    EXPECT_EQ(stalled.error, axerror::cannotComplete);
    EXPECT_EQ(write, axerror::cannotComplete);
    // Once the application runs again, the text read through accessibility must match the
    // application's own report, whatever the stalled write left behind.
    EXPECT_EQ(string(view, "AXValue"), appText(*app)["view"].get<std::string>());
}

} // namespace
} // namespace quenbry::test

// libatspi keeps what a method call that timed out allocated (a libdbus
// pending call, its timer and a small GLib block) for good. Stacks through
// these libraries unwind no further than their first frame, so the
// suppressions name the libraries.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\nleak:libglib-2.0.so\n"; }
