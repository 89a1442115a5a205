// The workspace of the accessibility bus against GTK applications on sway:
// GTK 3 and GTK 4 on Wayland, GTK 3 on Xwayland (where the X11 workspace
// sees the same application). Run inside scripts/wayland-session.
#include "AccessibilityWaits.h"
#include "WaylandGtkApp.h"
#include "quenbry/platform/linux/AtspiWorkspace.h"
#include "quenbry/platform/linux/X11Workspace.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/runtime/ManualClock.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <unistd.h>

namespace quenbry::platform::linuxos {
namespace {

class AtspiWorkspaceTest : public ::testing::TestWithParam<test::GtkClient> {
protected:
    void SetUp() override {
        std::string error;
        keyboard = wayland::WaylandVirtualKeyboard::open("", error); // a seat without a keyboard focuses nothing
        ASSERT_TRUE(keyboard) << error;
    }

    std::unique_ptr<test::WaylandGtkApp> start(const std::vector<std::string>& options = {}) {
        return test::WaylandGtkApp::start(GetParam(), options);
    }

    // Waits until the workspace finds the application with this pid in front.
    std::optional<RunningApplication> frontmostOnceItIs(int pid) {
        std::optional<RunningApplication> front;
        test::eventually([&] {
            front = workspace.frontmostApplication();
            return front && front->pid == pid;
        });
        return front;
    }

    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    AtspiWorkspace workspace{loop};
    std::unique_ptr<wayland::WaylandVirtualKeyboard> keyboard;
};

TEST_P(AtspiWorkspaceTest, TheApplicationWithTheActiveWindowIsFrontmost) {
    auto app = start();
    ASSERT_TRUE(app);
    const auto front = frontmostOnceItIs(app->pid());
    ASSERT_TRUE(front && front->pid == app->pid()) << (front ? front->bundleIdentifier : "nothing in front");
    // GTK's program name, as GTK makes its X11 window class of it.
    EXPECT_EQ(front->bundleIdentifier, "Quenbry-wayland-notes");
    EXPECT_EQ(front->localizedName, "Quenbry-wayland-notes");
    EXPECT_EQ(front->bundlePath, std::filesystem::canonical("/usr/bin/python3").string());
    EXPECT_EQ(workspace.applicationWithPid(app->pid()), front);
    EXPECT_THAT(workspace.runningApplications(), ::testing::Contains(*front));
    EXPECT_EQ(workspace.parentProcessId(app->pid()), getpid());
    // No Wayland client may raise another's window.
    EXPECT_FALSE(workspace.activate(app->pid()));
}

TEST_P(AtspiWorkspaceTest, ObserversHearOfEachOtherApplicationComingToTheFrontUntilRemoved) {
    auto first = start();
    ASSERT_TRUE(first);
    ASSERT_EQ(frontmostOnceItIs(first->pid())->pid, first->pid());
    std::vector<RunningApplication> heard;
    const auto id = workspace.addActivationObserver([&](const RunningApplication& app) { heard.push_back(app); });
    const auto poll = [&] {
        clock.advance(runtime::Seconds(AtspiWorkspace::kPollSeconds));
        loop.runUntilIdle();
    };

    auto second = start({"--name", "quenbry-second-notes"});
    ASSERT_TRUE(second);
    ASSERT_TRUE(test::eventually([&] {
        poll();
        return !heard.empty();
    }));
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].pid, second->pid());
    EXPECT_EQ(heard[0].bundleIdentifier, "Quenbry-second-notes");
    poll();
    EXPECT_EQ(heard.size(), 1U); // still in front: nothing new

    workspace.removeActivationObserver(id);
    second.reset(); // the first comes back to the front
    ASSERT_EQ(frontmostOnceItIs(first->pid())->pid, first->pid());
    poll();
    EXPECT_EQ(heard.size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Clients, AtspiWorkspaceTest, ::testing::ValuesIn(test::gtkClients()), test::gtkClientName);

// On Xwayland both workspaces see the application, and call it the same.
TEST(AtspiWorkspaceOnXwayland, NamesAnApplicationAsTheX11WorkspaceDoes) {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr) << "run inside QUENBRY_WAYLAND_XWAYLAND=1 scripts/wayland-session";
    std::string error;
    auto keyboard = wayland::WaylandVirtualKeyboard::open("", error);
    ASSERT_TRUE(keyboard) << error;
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    AtspiWorkspace atspi(loop);
    auto x11 = X11Workspace::open(loop, display, error);
    ASSERT_TRUE(x11) << error;
    auto app = test::WaylandGtkApp::start({"Gtk3Xwayland", "3", true}, {"--name", "gedit"});
    ASSERT_TRUE(app);
    std::optional<RunningApplication> fromX11;
    std::optional<RunningApplication> fromAtspi;
    ASSERT_TRUE(test::eventually([&] {
        fromX11 = x11->frontmostApplication();
        fromAtspi = atspi.frontmostApplication();
        return fromX11 && fromAtspi && fromX11->pid == app->pid() && fromAtspi->pid == app->pid();
    }));
    EXPECT_EQ(fromAtspi->bundleIdentifier, "Gedit");
    EXPECT_EQ(fromAtspi, fromX11);
}

TEST(AtspiWorkspaceNames, UpperCaseTheFirstLetterAsGtkDoesForTheWindowClass) {
    EXPECT_EQ(AtspiWorkspace::bundleIdentifierForName("gnome-terminal-server"), "Gnome-terminal-server");
    EXPECT_EQ(AtspiWorkspace::bundleIdentifierForName("Firefox"), "Firefox");
    EXPECT_EQ(AtspiWorkspace::bundleIdentifierForName("org.gnome.TextEditor"), "Org.gnome.TextEditor");
    EXPECT_EQ(AtspiWorkspace::bundleIdentifierForName("évince"), "évince"); // only ASCII letters change
    EXPECT_EQ(AtspiWorkspace::bundleIdentifierForName(""), "");
}

} // namespace
} // namespace quenbry::platform::linuxos
