// Applications that the desktop classifies itself (a Linux desktop, by window
// class, app id or executable: they have no bundle folder to look into): the
// engine takes them for what the desktop says, and treats them so.
#include "PasteWorld.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::engine_tests;
using platform::ApplicationTraits;
using platform::RunningApplication;
using textinsertion::InsertionVerification;
using textinsertion::TextInsertResult;

namespace {

// loadLinuxDesktop loads the Linux fixture, activates the given application by command, and only
// then records the pasteboard as userClipboard, so later comparisons use what the user had before
// any insertion.
struct DesktopTraitsTest : ::testing::Test, PasteWorld {
    void loadLinuxDesktop(const std::string& bundleId) {
        loadFixture("linux-desktop.json");
        command(R"({"op": "activate", "bundleId": ")" + bundleId + R"("})");
        userClipboard = pasteboard.items();
    }
    // Only key-down events are counted, so a character is not counted twice through its key-up.
    std::string typedCharacters() const {
        std::string typed;
        for (const auto& r : keyboard.received()) {
            if (r.event.type == platform::InputEventType::keyDown) {
                typed += r.event.characters;
            }
        }
        return typed;
    }
};

// Each case launches one application carrying the given desktop traits and checks how detectApp
// classifies it; Slack's traits mark Electron but not Chromium, yet it must come out as both.
TEST_F(DesktopTraitsTest, TheDesktopsTraitsAddToWhatTheBundleTells) {
    const struct {
        const char* bundleId;
        ApplicationTraits traits;
        bool terminal, chromium, electron;
    } cases[] = {
        {"Chromium", {false, true, false}, false, true, false},
        {"Code", {false, true, true}, false, true, true},
        // An Electron application is Chromium-based, whatever the desktop says.
        {"Slack", {false, false, true}, false, true, true},
        {"XTerm", {true, false, false}, true, false, false},
        {"Mousepad", {}, false, false, false},
    };
    for (const auto& c : cases) {
        // The application gets pid 0 and an executable path under /usr/bin named after it;
        // launching it each time makes it the application that detectApp classifies next.
        RunningApplication app{c.bundleId, c.bundleId, 0, "/usr/bin/" + std::string(c.bundleId)};
        app.traits = c.traits;
        desktop.workspace().launch(app, true);
        const auto context = core.detectApp();
        EXPECT_EQ(context.isTerminal, c.terminal) << c.bundleId;
        EXPECT_EQ(context.isChromiumBased, c.chromium) << c.bundleId;
        EXPECT_EQ(context.isElectronBased, c.electron) << c.bundleId;
    }
}

TEST_F(DesktopTraitsTest, AChromiumPageOfTheDesktopIsPastedIntoAsChromiumIsAndTheClipboardPutBack) {
    const struct {
        const char* bundleId;
        const char* element;
        std::string text;
        const char* pastedType;
        const char* shown;
    } cases[] = {
        {"Chromium", "compose", "hello world", "public.utf8-plain-text", "hello world"},
        {"Chromium", "compose", "**Plan** ahead", "public.html", "Plan ahead"},
        {"Code", "editor", "hello world", "public.utf8-plain-text", "hello world"},
    };
    // Each case gets its own world and fixture, so the paste count and pasteboard start fresh.
    for (const auto& c : cases) {
        PasteWorld w;
        w.loadFixture("linux-desktop.json");
        w.command(R"({"op": "activate", "bundleId": ")" + std::string(c.bundleId) + R"("})");
        const auto user = w.pasteboard.items();
        const auto outcome = w.core.insertDetailed(c.text);
        EXPECT_EQ(outcome.result, TextInsertResult::clipboardPasted) << c.bundleId << " " << c.text;
        // A paste into a Chromium page is not confirmed, only reported unverifiable.
        EXPECT_EQ(outcome.verification, InsertionVerification::unverifiable) << c.bundleId;
        w.settle();
        EXPECT_EQ(w.ax.text(c.bundleId, c.element), std::string("Dear team, ") + c.shown) << c.bundleId;
        ASSERT_EQ(w.editors.pastes().size(), 1u) << c.bundleId;
        // Markdown is pasted as HTML, showing the rendered "Plan ahead"; plain text is pasted as a
        // plain string.
        EXPECT_EQ(w.editors.pastes()[0].type, std::optional<std::string>(c.pastedType)) << c.bundleId;
        // Never written through accessibility, as Chromium's fields are not.
        EXPECT_FALSE(std::ranges::any_of(w.ax.writeLog(), [](const std::string& e) { return e.ends_with(".AXSelectedText"); }));
        // After settling, the clipboard must equal what the user had before the insertion.
        EXPECT_EQ(w.pasteboard.items(), user) << c.bundleId;
    }
}

// XTerm is typed into: the result is typed and confirmed, the lower-cased bundle id is reported,
// the keystrokes spell the text, and the pasteboard never changes owner.
TEST_F(DesktopTraitsTest, ATerminalOffTheAccessibilityBusIsTypedIntoWithoutTouchingTheClipboard) {
    loadLinuxDesktop("XTerm");
    const auto outcome = core.insertDetailed("ls -la ~/notes");
    EXPECT_EQ(outcome.result, TextInsertResult::typed);
    EXPECT_EQ(outcome.appBundleId, "xterm");
    EXPECT_EQ(outcome.verification, InsertionVerification::confirmed);
    settle();
    EXPECT_EQ(typedCharacters(), "ls -la ~/notes");
    EXPECT_EQ(pasteboard.ownershipChanges(), 0);
    EXPECT_TRUE(logged("app: xterm, terminal=true, formatted=false"));
}

// An application without traits takes the accessibility write, and the user's clipboard is left as
// it was.
TEST_F(DesktopTraitsTest, AnApplicationWithoutTraitsIsWrittenToThroughAccessibility) {
    loadLinuxDesktop("Mousepad");
    const auto outcome = core.insertDetailed("hello world");
    EXPECT_EQ(outcome.result, TextInsertResult::accessibilityInserted);
    EXPECT_EQ(ax.text("Mousepad", "body"), "Dear team, hello world");
    EXPECT_EQ(pasteboard.items(), userClipboard);
}

} // namespace
