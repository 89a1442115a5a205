// textdrop on sway, against GTK 3 and GTK 4 text views on Wayland and GTK 3
// on Xwayland: inserting through accessibility, typing where it takes the
// application for a terminal, pasting formatted text, the user's clipboard
// put back afterwards and the clipboard outliving textdrop. Run inside
// scripts/wayland-session.
#include "AccessibilityWaits.h"
#include "TextdropProcess.h"
#include "WaylandGtkApp.h"
#include "quenbry/platform/linux/AtspiAccessibility.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace quenbry::test {
namespace {

using nlohmann::json;
namespace type = platform::pasteboardtype;

class WaylandTextdropTest : public ::testing::TestWithParam<GtkClient> {
protected:
    void SetUp() override {
        std::string error;
        keyboard = platform::wayland::WaylandVirtualKeyboard::open("", error); // a seat without a keyboard focuses nothing
        ASSERT_TRUE(keyboard) << error;
    }

    // Starts the application and waits until its field shows as focused on
    // the accessibility bus.
    std::unique_ptr<WaylandGtkApp> startApp(const std::vector<std::string>& options) {
        auto app = WaylandGtkApp::start(GetParam(), options);
        if (app && !waitForFocus(atspi, app->pid())) {
            ADD_FAILURE() << "the application's focused field never showed on the accessibility bus";
            return nullptr;
        }
        return app;
    }

    // textdrop as a process: with only the Wayland display for native
    // clients, with Xwayland's beside it for the X client.
    TextdropRun textdrop(const std::vector<std::string>& arguments) const {
        std::map<std::string, std::string> env{{"QUENBRY_PLATFORM", "linux"}};
        if (!GetParam().xwayland) {
            env["DISPLAY"] = "";
        }
        return runTextdropProcess(QUENBRY_TEXTDROP, arguments, env);
    }

    // What another client (wl-paste) reads of the clipboard, as the user's next paste would.
    static std::string paste(const std::string& mime) {
        ChildProcess reader("/usr/bin/wl-paste", {}, {"--no-newline", "--type", mime});
        reader.wait();
        return reader.stdoutText();
    }
    static std::vector<std::string> offeredTypes() {
        ChildProcess reader("/usr/bin/wl-paste", {}, {"--list-types"});
        reader.wait();
        return splitLines(reader.stdoutText());
    }
    // How many textdrop processes run (one stays while it keeps the clipboard).
    static int textdropProcesses() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::error_code error;
            if (std::filesystem::read_symlink(entry.path() / "exe", error) == std::filesystem::path(QUENBRY_TEXTDROP)) {
                ++count;
            }
        }
        return count;
    }

    platform::linuxos::AtspiAccessibility atspi; // sees the application independently of textdrop
    std::unique_ptr<platform::wayland::WaylandVirtualKeyboard> keyboard;
};

TEST_P(WaylandTextdropTest, InsertsAtTheCaretByAccessibilityAndVerifies) {
    auto app = startApp({"--text", "Dear team, "});
    ASSERT_TRUE(app);
    const TextdropRun run = textdrop({"see", "you", "at", "9\u202Fam", "ça", "\U0001F44B"});
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(run.payload, json::parse(R"({"status":"AX_INSERTED","appBundleId":"quenbry-wayland-notes","verified":true,
                                          "range":{"location":11,"length":21}})"))
        << run.log;
    EXPECT_EQ(app->text(), "Dear team, see you at 9\u202Fam ça \U0001F44B");
}

TEST_P(WaylandTextdropTest, TypesIntoWhatItTakesForATerminalAndEveryCharacterArrives) {
    // The engine types into terminals, which it knows by name, instead of
    // writing through accessibility.
    auto app = startApp({"--name", "kitty"});
    ASSERT_TRUE(app);
    const std::string text = "echo héllo wörld ✓ 日本 \U0001F44D\U0001F3FD ~`|\\";
    const TextdropRun run = textdrop({"echo", "héllo", "wörld", "✓", "日本", "\U0001F44D\U0001F3FD", "~`|\\"});
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(run.payload, json::parse(R"({"status":"TYPED","appBundleId":"kitty","verified":true})")) << run.log;
    EXPECT_EQ(app->textOnceTyped(text, [this] { return keyboard->sync(); }), text) << run.log;
}

// Formatted text goes in by a paste of rich flavours (GTK takes the plain
// text), verified through accessibility.
TEST_P(WaylandTextdropTest, PastesFormattedTextAndVerifiesIt) {
    auto app = startApp({"--text", "Notes: "});
    ASSERT_TRUE(app);
    const TextdropRun run = textdrop({"**Buy**", "_fresh_", "milk"});
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(run.payload, json::parse(R"({"status":"CLIPBOARD_PASTED","appBundleId":"quenbry-wayland-notes","verified":true,
                                          "range":{"location":7,"length":14}})"))
        << run.log;
    EXPECT_EQ(app->text(), "Notes: Buy fresh milk");
}

// The user's clipboard (another application's, with three flavours) is put
// back after the paste exactly, flavour for flavour, and outlives textdrop:
// the selection lives in its owner, so textdrop's child serves it until
// another client copies.
TEST_P(WaylandTextdropTest, PutsTheUsersClipboardBackWithEveryFlavourAndKeepsItAfterExiting) {
    std::string error;
    auto userApp = platform::wayland::WlrDataControlClipboard::open("", error);
    ASSERT_TRUE(userApp) << error;
    userApp->clearContents();
    ASSERT_TRUE(userApp->writeItems({platform::PasteboardItem{{{std::string(type::string), "the user's ✂ words"},
                                                               {std::string(type::html), "<p>the user's <b>✂</b> words</p>"},
                                                               {"application/x-quenbry-note", "note #7"}}}}));
    auto app = startApp({"--text", "Notes: "});
    ASSERT_TRUE(app);

    const TextdropRun run = textdrop({"**Buy**", "milk"});
    EXPECT_EQ(run.payload["status"], "CLIPBOARD_PASTED") << run.log;
    EXPECT_EQ(app->text(), "Notes: Buy milk");

    EXPECT_FALSE(userApp->ownsSelection()); // textdrop took it, and put a copy back
    EXPECT_THAT(offeredTypes(), ::testing::IsSupersetOf({"text/plain;charset=utf-8", "text/html", "application/x-quenbry-note"}));
    EXPECT_THAT(offeredTypes(), ::testing::Not(::testing::Contains("text/rtf")));
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "the user's ✂ words");
    EXPECT_EQ(paste("text/html"), "<p>the user's <b>✂</b> words</p>");
    EXPECT_EQ(paste("application/x-quenbry-note"), "note #7");

    // A copy elsewhere ends the process that kept the clipboard.
    userApp->clearContents();
    ASSERT_TRUE(userApp->setString("copied later", type::string));
    EXPECT_TRUE(eventually([] { return textdropProcesses() == 0; }));
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "copied later");
}

// Where there is no field to write to, the text waits on the clipboard, and
// stays there after textdrop exits.
TEST_P(WaylandTextdropTest, WithoutAFieldTheTextStaysOnTheClipboardAfterItExits) {
    auto app = startApp({"--read-only", "--text", "kept"});
    ASSERT_TRUE(app);
    const TextdropRun run = textdrop({"left", "for", "later"});
    EXPECT_EQ(run.payload["status"], "NO_FOCUSED_FIELD") << run.log;
    EXPECT_EQ(paste("text/plain;charset=utf-8"), "left for later");
    EXPECT_EQ(app->text(), "kept");
}

INSTANTIATE_TEST_SUITE_P(Clients, WaylandTextdropTest, ::testing::ValuesIn(gtkClients()), gtkClientName);

} // namespace
} // namespace quenbry::test
