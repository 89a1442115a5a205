// A real terminal on X11 that is not on the accessibility bus (xterm): the
// workspace finds it in front, with or without the pid it publishes, knows it
// for a terminal, and textdrop types into it exactly.
#include "LeakSuppressions.h"
#include "X11TestWindows.h"
#include "TextdropOnX11.h"
#include "X11World.h"
#include "quenbry/platform/linux/X11Workspace.h"

#include <fstream>
#include <sstream>

namespace quenbry::test {
namespace {

class X11TerminalTest : public X11World {
protected:
    // xterm whose shell writes every byte it receives to `received` (raw
    // mode: no line editing, no echo), in front.
    std::unique_ptr<ChildProcess> startXterm() {
        auto xterm = std::make_unique<ChildProcess>(
            "/usr/bin/xterm", std::map<std::string, std::string>{{"DISPLAY", xvfb.name()}, {"LC_ALL", "C.UTF-8"}},
            std::vector<std::string>{"-u8", "-e", "sh", "-c", "stty raw -echo && exec cat > '" + dir.file("received") + "'"});
        if (!activateWindowOfClass(xvfb.name(), "XTerm")) {
            ADD_FAILURE() << "xterm's window did not show\n" << xterm->stderrText();
            return nullptr;
        }
        // The shell is ready once it has created the file.
        if (!waitFor([this] { return std::ifstream(dir.file("received")).good(); })) {
            ADD_FAILURE() << "xterm's shell did not start";
            return nullptr;
        }
        return xterm;
    }

    std::string received() const {
        std::ifstream file(dir.file("received"), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static bool waitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
};

TEST_F(X11TerminalTest, TheWorkspaceFindsXtermInFrontAndKnowsItForATerminal) {
    auto xterm = startXterm();
    ASSERT_NE(xterm, nullptr);
    std::string error;
    auto workspace = platform::linuxos::X11Workspace::open(loop, xvfb.name(), error);
    ASSERT_NE(workspace, nullptr) << error;
    const platform::RunningApplication expected{"XTerm", "XTerm", xterm->pid(), "/usr/bin/xterm", platform::ActivationPolicy::regular,
                                                platform::ApplicationTraits{true, false, false}};
    EXPECT_EQ(workspace->frontmostApplication(), expected);
    // Without _NET_WM_PID (older xterms and other clients publish none), the
    // server still knows the client's pid.
    ASSERT_TRUE(removeWindowProperty(xvfb.name(), "XTerm", "_NET_WM_PID"));
    EXPECT_EQ(workspace->frontmostApplication(), expected);
    EXPECT_EQ(workspace->applicationWithPid(xterm->pid()), expected);
}

TEST_F(X11TerminalTest, TextdropTypesIntoXtermAndTheTextArrivesExactly) {
    auto xterm = startXterm();
    ASSERT_NE(xterm, nullptr);
    const std::string texts[] = {"ls -la ~/notes | grep '*.md' && echo \"done\"", "héllo wörld ✓ 日本 👋"};
    std::string expected;
    for (const std::string& text : texts) {
        const TextdropRun run =
            runTextdrop(xvfb.name(), {text}, {{"LSAN_OPTIONS", leakOptionsWith(dir, {QUENBRY_LSAN_SUPPRESSIONS, QUENBRY_ATSPI_LSAN_SUPPRESSIONS})}});
        EXPECT_EQ(run.exitStatus, 0) << run.log;
        EXPECT_EQ(run.payload, nlohmann::json::parse(R"({"status":"TYPED","appBundleId":"xterm","verified":true})")) << run.log;
        expected += text;
        EXPECT_TRUE(waitFor([&] { return received() == expected; })) << received() << "\n" << run.log;
    }
}

} // namespace
} // namespace quenbry::test
