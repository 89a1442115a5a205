// textdrop on sway, against GTK 3 and GTK 4 text views on Wayland and GTK 3
// on Xwayland: inserting through accessibility, typing where it takes the
// application for a terminal, pasting formatted text, and the user's
// clipboard put back afterwards. Run inside scripts/wayland-session.
#include "AccessibilityWaits.h"
#include "TextdropMain.h"
#include "TextdropProcess.h"
#include "WaylandGtkApp.h"
#include "quenbry/platform/PlatformHost.h"
#include "quenbry/platform/linux/AtspiAccessibility.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/platform/wayland/WlrDataControlClipboard.h"

#include <gmock/gmock.h>

#include <sstream>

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

// The clipboard a process restores leaves with it on wlroots compositors, so
// textdrop's run is checked in this process, where the restored selection
// stays served: the user's clipboard (another application's, with three
// flavours) is offered again exactly, flavour for flavour.
TEST_P(WaylandTextdropTest, PutsTheUsersClipboardBackWithEveryFlavourAfterAPaste) {
    std::string error;
    auto userApp = platform::wayland::WlrDataControlClipboard::open("", error);
    ASSERT_TRUE(userApp) << error;
    const platform::PasteboardItem copied{{{std::string(type::string), "the user's ✂ words"},
                                           {std::string(type::html), "<p>the user's <b>✂</b> words</p>"},
                                           {"application/x-quenbry-note", "note #7"}}};
    userApp->clearContents();
    ASSERT_TRUE(userApp->writeItems({copied}));
    auto app = startApp({"--text", "Notes: "});
    ASSERT_TRUE(app);

    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    std::map<std::string, std::string> env{{"QUENBRY_PLATFORM", "linux"}, {"WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY")}};
    if (GetParam().xwayland) {
        env["DISPLAY"] = std::getenv("DISPLAY");
    }
    auto host = platform::PlatformHost::fromEnvironment(
        loop, clock,
        [&env](const std::string& name) -> std::optional<std::string> {
            auto it = env.find(name);
            return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
        },
        error, platform::PlatformNeeds{.desktop = true});
    ASSERT_TRUE(host) << error;
    platform::Platform& platform = host->platform();
    textinsertion::TextInsertionCore engine({*platform.accessibility, *platform.workspace, *platform.fileSystem, clock,
                                             platform.pasteboard, platform.keyboard, platform.fonts});
    std::ostringstream out;
    std::ostringstream log;
    textdrop::TextdropMain::Options options;
    options.words = {"**Buy**", "milk"};
    EXPECT_EQ(textdrop::TextdropMain::run(options, engine, out, log), 0) << log.str();
    EXPECT_EQ(json::parse(out.str(), nullptr, false)["status"], "CLIPBOARD_PASTED") << out.str() << log.str();
    EXPECT_EQ(app->text(), "Notes: Buy milk");

    // Read by another client (wl-paste), as the user's next paste would.
    const auto paste = [](const std::vector<std::string>& arguments) {
        ChildProcess reader("/usr/bin/wl-paste", {}, arguments);
        reader.wait();
        return reader.stdoutText();
    };
    EXPECT_THAT(splitLines(paste({"--list-types"})),
                ::testing::IsSupersetOf({"text/plain;charset=utf-8", "text/html", "application/x-quenbry-note"}));
    EXPECT_THAT(splitLines(paste({"--list-types"})), ::testing::Not(::testing::Contains("text/rtf")));
    EXPECT_EQ(paste({"--no-newline", "--type", "text/plain;charset=utf-8"}), "the user's ✂ words");
    EXPECT_EQ(paste({"--no-newline", "--type", "text/html"}), "<p>the user's <b>✂</b> words</p>");
    EXPECT_EQ(paste({"--no-newline", "--type", "application/x-quenbry-note"}), "note #7");
}

INSTANTIATE_TEST_SUITE_P(Clients, WaylandTextdropTest, ::testing::ValuesIn(gtkClients()), gtkClientName);

} // namespace
} // namespace quenbry::test
