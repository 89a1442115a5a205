// PlatformHost under "linux" for a program that needs the desktop.
#include "MapEnvironment.h"
#include "X11World.h"
#include "quenbry/platform/Keyboard.h"
#include "quenbry/platform/PlatformHost.h"
#include "quenbry/platform/Workspace.h"
#include "quenbry/ui/WindowServer.h"

#include <gmock/gmock.h>

#include <map>

namespace quenbry::platform {
namespace {

class X11HostTest : public test::X11World {
protected:
    std::map<std::string, std::string> env{{"QUENBRY_PLATFORM", "linux"}};
    std::string error;

    std::unique_ptr<PlatformHost> make(PlatformNeeds needs) {
        return PlatformHost::fromEnvironment(
            loop, clock,
            test::mapEnvironment(env),
            error, needs);
    }
};

TEST_F(X11HostTest, ADisplayGivesTheDesktopAndItsAbsenceStopsAProgramThatNeedsIt) {
    auto withoutDisplay = make({.desktop = true});
    EXPECT_EQ(withoutDisplay, nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("QUENBRY_PLATFORM=linux needs an X display"));
    EXPECT_THAT(error, ::testing::HasSubstr("DISPLAY is not set"));

    env["DISPLAY"] = ":9999";
    error.clear();
    EXPECT_EQ(make({.desktop = true}), nullptr);
    EXPECT_THAT(error, ::testing::HasSubstr("cannot open the X display \":9999\""));

    env.erase("DISPLAY");
    auto headless = make({}); // a program without windows runs without a display
    ASSERT_NE(headless, nullptr) << error;
    EXPECT_EQ(headless->platform().keyboard, nullptr);

    env["DISPLAY"] = xvfb.name();
    auto host = make({.desktop = true});
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(host->kind(), "linux");
    ASSERT_NE(host->platform().keyboard, nullptr);
    ASSERT_NE(host->platform().windowServer, nullptr);
    EXPECT_EQ(host->platform().windowServer->screens().at(0).frame, ui::Rect(0, 0, 800, 600));
    ASSERT_NE(host->workspace(), nullptr);
    EXPECT_EQ(host->platform().workspace, host->workspace());
    auto recorder = startRecorder("org.example.Editor");
    ASSERT_NE(recorder, nullptr);
    const auto front = host->workspace()->frontmostApplication();
    ASSERT_TRUE(front.has_value());
    EXPECT_EQ(front->pid, recorder->pid());
}

} // namespace
} // namespace quenbry::platform
