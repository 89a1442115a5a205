// Terminals on sway that are not on the accessibility bus: foot (native
// Wayland) and xterm (Xwayland). sway's window tree tells which one is in
// front and what it is, and textdrop types into foot exactly. Run inside
// QUENBRY_WAYLAND_XWAYLAND=1 scripts/wayland-session.
#include "AccessibilityWaits.h"
#include "TempDir.h"
#include "TextdropProcess.h"
#include "quenbry/platform/wayland/SwayWorkspace.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/MainLoop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace quenbry::test {
namespace {

using nlohmann::json;

// Fixture for the terminal tests: a temp dir where each terminal's shell writes what it receives,
// and a SwayWorkspace, run on a real-clock loop, that reports which application sway has in front.
class WaylandTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        keyboard = platform::wayland::WaylandVirtualKeyboard::open("", error); // sway focuses nothing without a keyboard
        ASSERT_TRUE(keyboard) << error;
        const char* sway = std::getenv("SWAYSOCK");
        ASSERT_NE(sway, nullptr) << "run inside scripts/wayland-session";
        workspace = platform::wayland::SwayWorkspace::open(loop, sway, error);
        ASSERT_TRUE(workspace) << error;
    }

    // A terminal whose shell writes every byte it receives to the file
    // `received` (raw mode: no line editing, no echo), once sway has focused it.
    std::unique_ptr<ChildProcess> startTerminal(const std::string& program, std::vector<std::string> arguments,
                                                const std::string& received = "received") {
        // Appended after the terminal's own arguments, this becomes the command the terminal runs.
        // The file only exists once cat's redirection has opened it, so its presence shows the
        // shell is ready to take keys.
        arguments.insert(arguments.end(), {"sh", "-c", "stty raw -echo && exec cat > '" + dir.file(received) + "'"});
        auto terminal = std::make_unique<ChildProcess>(program, std::map<std::string, std::string>{{"LC_ALL", "C.UTF-8"}}, arguments);
        // Both must hold at once: sway's front application has the terminal's pid, and the output
        // file exists. Checking only the pid could let keys arrive before cat is reading.
        const bool ready = eventually([&] {
            const auto front = workspace->frontmostApplication();
            return front && front->pid == terminal->pid() && std::ifstream(dir.file(received)).good();
        });
        if (!ready) {
            ADD_FAILURE() << program << " did not come up in front\n" << terminal->stderrText();
            return nullptr;
        }
        return terminal;
    }

    // Reads the default "received" file as raw bytes, so multibyte UTF-8 comes back unchanged.
    // Files given another name are not read here.
    std::string received() const {
        std::ifstream file(dir.file("received"), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    TempDir dir;
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    std::unique_ptr<platform::wayland::WaylandVirtualKeyboard> keyboard;
    std::unique_ptr<platform::wayland::SwayWorkspace> workspace;
};

TEST_F(WaylandTerminalTest, SwaysTreeFindsFootAndXtermInFrontAndKnowsThemForTerminals) {
    const struct {
        const char* program;
        std::vector<std::string> arguments;
        const char* bundleIdentifier;
    } terminals[] = {
        {"/usr/bin/foot", {}, "foot"},
        {"/usr/bin/xterm", {"-u8", "-e"}, "XTerm"}, // on Xwayland
    };
    std::vector<std::unique_ptr<ChildProcess>> running;
    for (const auto& t : terminals) {
        // The bundle identifier doubles as the output file name ("foot", "XTerm"). Each terminal
        // then waits on its own file, not one the previous terminal already created.
        auto& terminal = running.emplace_back(startTerminal(t.program, t.arguments, t.bundleIdentifier));
        ASSERT_TRUE(terminal);
        const auto front = workspace->frontmostApplication();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->bundleIdentifier, t.bundleIdentifier);
        EXPECT_EQ(front->bundlePath, t.program);
        EXPECT_EQ(front->traits, (platform::ApplicationTraits{true, false, false})) << t.program;
        EXPECT_EQ(workspace->applicationWithPid(terminal->pid()), front);
        // The terminals are started from this test process, so sway's tree should report it as
        // their parent.
        EXPECT_EQ(workspace->parentProcessId(terminal->pid()), getpid());
    }
    // Once both loop passes have finished, exactly the two started terminals count as running
    // applications.
    EXPECT_EQ(workspace->runningApplications().size(), 2u);
}

TEST_F(WaylandTerminalTest, TextdropTypesIntoFootAndTheTextArrivesExactly) {
    auto foot = startTerminal("/usr/bin/foot", {});
    ASSERT_TRUE(foot);
    const std::string texts[] = {"ls -la ~/notes | grep '*.md' && echo \"done\"", "héllo wörld ✓ 日本 👋"};
    std::string expected;
    for (const std::string& text : texts) {
        // DISPLAY is emptied so textdrop is offered no X display and must type through the Wayland
        // side.
        const TextdropRun run = runTextdropProcess(QUENBRY_TEXTDROP, {text}, {{"QUENBRY_PLATFORM", "linux"}, {"DISPLAY", ""}});
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(run.payload, json::parse(R"({"status":"TYPED","appBundleId":"foot","verified":true})")) << run.log;
        // cat keeps appending to one file across runs, so each wait expects all texts typed so
        // far, in order.
        expected += text;
        EXPECT_TRUE(eventually([&] { return received() == expected; })) << received() << "\n" << run.log;
    }
}

} // namespace
} // namespace quenbry::test
