// One workspace from the window manager's view and the accessibility bus's.
#include "quenbry/platform/common/LayeredWorkspace.h"

#include <gtest/gtest.h>

#include <map>

namespace quenbry::platform::common {
namespace {

// A view of the desktop: some applications, one in front.
class ListedWorkspace final : public Workspace {
public:
    // Each entry's pid is what frontmostApplication, applicationWithPid and activate look up.
    std::vector<RunningApplication> apps;
    // The pid of the front application, or none when no application is in front.
    std::optional<int> front;
    std::vector<int> activated;
    // Registered callbacks, keyed by the id that addActivationObserver returns.
    std::map<ObserverId, ActivationObserver> observers;

    // A front pid that is not in apps yields nullopt, just as having no front does.
    std::optional<RunningApplication> frontmostApplication() const override { return front ? applicationWithPid(*front) : std::nullopt; }
    std::vector<RunningApplication> runningApplications() const override { return apps; }
    std::optional<RunningApplication> applicationWithPid(int pid) const override {
        for (const auto& app : apps) {
            if (app.pid == pid) {
                return app;
            }
        }
        return std::nullopt;
    }
    bool activate(int pid) override {
        // Every pid is recorded, even an unknown one, but the result is true only for a listed
        // pid.
        activated.push_back(pid);
        return applicationWithPid(pid).has_value();
    }
    // Parent is pid − 1, so the test expects parentProcessId(10) to be 9.
    std::optional<int> parentProcessId(int pid) const override { return pid - 1; }
    ObserverId addActivationObserver(ActivationObserver observer) override {
        // The key is size+1 before the insert and the return is size after it, the same number.
        // With one observer, the id is 1.
        observers.emplace(observers.size() + 1, std::move(observer));
        return observers.size();
    }
    void removeActivationObserver(ObserverId id) override { observers.erase(id); }
};

RunningApplication app(const std::string& name, int pid, ApplicationTraits traits = {}) {
    // The name fills both name fields and forms the path, as in "/usr/bin/foot".
    RunningApplication described{name, name, pid, "/usr/bin/" + name};
    described.traits = traits;
    return described;
}

struct LayeredWorkspaceTest : ::testing::Test {
    ListedWorkspace windows;
    ListedWorkspace bus;
    LayeredWorkspace layered{windows, bus};

    void SetUp() override {
        // foot is not on the bus; the editor is, under its toolkit's name.
        windows.apps = {app("foot", 10, {true, false, false}), app("org.example.Editor", 20), app("chromium", 30, {false, true, false})};
        bus.apps = {app("Editor", 20), app("Chromium", 30), app("Background", 40)};
    }
};

TEST_F(LayeredWorkspaceTest, TheWindowManagerSaysWhichIsInFrontAndTheBusNamesItWhenItKnowsIt) {
    const struct {
        std::optional<int> windowFront, busFront;
        std::optional<RunningApplication> front;
    } cases[] = {
        {10, std::nullopt, app("foot", 10, {true, false, false})},         // off the bus
        {20, 20, app("Editor", 20)},                                        // the bus's name
        {30, 30, app("Chromium", 30, {false, true, false})},                // the bus's name, the window's traits
        {std::nullopt, 40, app("Background", 40)},                          // no focused window: the bus answers
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        windows.front = c.windowFront;
        bus.front = c.busFront;
        EXPECT_EQ(layered.frontmostApplication(), c.front) << c.windowFront.value_or(0);
    }
}

TEST_F(LayeredWorkspaceTest, RunningApplicationsAreBothViewsOncePerPid) {
    // Window-manager entries come first in their order, with the bus's names and the window's
    // traits. Bus-only pids follow, so Background comes last.
    const std::vector<RunningApplication> expected = {app("foot", 10, {true, false, false}), app("Editor", 20),
                                                      app("Chromium", 30, {false, true, false}), app("Background", 40)};
    EXPECT_EQ(layered.runningApplications(), expected);
    EXPECT_EQ(layered.applicationWithPid(10), expected[0]);
    EXPECT_EQ(layered.applicationWithPid(30), expected[2]);
    EXPECT_EQ(layered.applicationWithPid(40), expected[3]);
    EXPECT_EQ(layered.applicationWithPid(50), std::nullopt);
}

TEST_F(LayeredWorkspaceTest, ActivationAndObserversGoThroughTheWindowManager) {
    EXPECT_TRUE(layered.activate(10));
    // Pid 50 is unknown, yet the call still reaches the window manager (see activated) and returns
    // false.
    EXPECT_FALSE(layered.activate(50));
    EXPECT_EQ(windows.activated, (std::vector<int>{10, 50}));
    EXPECT_EQ(layered.parentProcessId(10), 9);

    std::vector<RunningApplication> heard;
    const auto id = layered.addActivationObserver([&](const RunningApplication& a) { heard.push_back(a); });
    ASSERT_EQ(windows.observers.size(), 1u);
    EXPECT_TRUE(bus.observers.empty());
    // The window manager reports pid 20 under its own name. The listener hears the bus's name,
    // "Editor".
    windows.observers.begin()->second(app("org.example.Editor", 20));
    EXPECT_EQ(heard, (std::vector<RunningApplication>{app("Editor", 20)}));
    layered.removeActivationObserver(id);
    EXPECT_TRUE(windows.observers.empty());
}

} // namespace
} // namespace quenbry::platform::common
