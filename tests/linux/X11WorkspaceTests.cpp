// The X11 workspace against a private Xvfb and real X clients that publish
// themselves the way a window manager would.
#include "X11World.h"
#include "quenbry/platform/linux/X11Workspace.h"

#include <unistd.h>

namespace quenbry::platform::linuxos {
namespace {

class X11WorkspaceTest : public test::X11World {
protected:
    std::unique_ptr<X11Workspace> open() {
        std::string error;
        auto workspace = X11Workspace::open(loop, xvfb.name(), error);
        EXPECT_NE(workspace, nullptr) << error;
        return workspace;
    }
};

TEST_F(X11WorkspaceTest, TheActiveWindowsOwnerIsFrontmostWithItsClassAsBundleIdentifier) {
    auto workspace = open();
    ASSERT_NE(workspace, nullptr);
    EXPECT_EQ(workspace->frontmostApplication(), std::nullopt); // nothing active yet
    auto recorder = startRecorder("org.example.Notes");
    ASSERT_NE(recorder, nullptr);

    const auto front = workspace->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, recorder->pid());
    EXPECT_EQ(front->bundleIdentifier, "org.example.Notes");
    EXPECT_EQ(front->localizedName, "org.example.Notes");
    EXPECT_EQ(front->bundlePath, QUENBRY_KEY_RECORDER);
    EXPECT_EQ(workspace->applicationWithPid(recorder->pid()), front);
    EXPECT_EQ(workspace->applicationWithPid(getpid()), std::nullopt); // this process has no window
    EXPECT_EQ(workspace->parentProcessId(recorder->pid()), getpid());
    EXPECT_EQ(workspace->parentProcessId(-1), std::nullopt);
    EXPECT_FALSE(workspace->activate(getpid()));
}

TEST_F(X11WorkspaceTest, ObserversHearWhenAnotherApplicationComesToTheFront) {
    auto workspace = open();
    ASSERT_NE(workspace, nullptr);
    std::vector<RunningApplication> activated;
    workspace->addActivationObserver([&](const RunningApplication& app) { activated.push_back(app); });
    const auto removed = workspace->addActivationObserver([](const RunningApplication&) { ADD_FAILURE() << "removed observer called"; });
    workspace->removeActivationObserver(removed);

    auto first = startRecorder("org.example.First");
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(runUntil([&] { return activated.size() == 1; }));
    auto second = startRecorder("org.example.Second");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(runUntil([&] { return activated.size() == 2; }));
    EXPECT_EQ(activated[0].pid, first->pid());
    EXPECT_EQ(activated[1].bundleIdentifier, "org.example.Second");

    const auto running = workspace->runningApplications();
    ASSERT_EQ(running.size(), 2u);
    EXPECT_LT(running[0].pid, running[1].pid);
    EXPECT_TRUE(workspace->activate(first->pid()));
}

} // namespace
} // namespace quenbry::platform::linuxos
