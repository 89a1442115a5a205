/*
 * Tests how PlatformHost picks and builds its backend from environment variables: QUENBRY_PLATFORM
 * chooses "sim" or "linux", and naming a simulated desktop fixture alone also chooses sim. The sim
 * backend loads the fixture, opens a control socket when one is named, and on shutdown writes its
 * final state to the output path once and removes the socket. Fixture, socket and write failures
 * come back as error messages, and the tests also check the services each backend exposes, such as
 * settings.
 */
#include "MapEnvironment.h"
#include "TempDir.h"
#include "quenbry/platform/FileSystem.h"
#include "quenbry/platform/ImageDecoder.h"
#include "quenbry/platform/PlatformHost.h"
#include "quenbry/platform/FontCatalog.h"
#include "quenbry/platform/Settings.h"
#include "quenbry/platform/Workspace.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace quenbry;
using namespace quenbry::platform;
using quenbry::platform::sim::Json;
using ::testing::HasSubstr;

namespace {

// make() passes env through test::mapEnvironment, so each test sets only the variables it needs;
// on failure it returns null and fills error.
struct HostTest : ::testing::Test {
    quenbry::test::TempDir dir;
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    std::map<std::string, std::string> env;
    std::string error;

    std::unique_ptr<PlatformHost> make() {
        return PlatformHost::fromEnvironment(
            loop, clock,
            test::mapEnvironment(env),
            error);
    }
};

TEST_F(HostTest, PlatformNameChoosesTheBackend) {
    // The simulated desktop only when asked for: by name, or by naming its
    // fixture; otherwise the real one, with or without a display.
    dir.write("fixture.json", "{}");
    struct Case {
        std::optional<std::string> value;
        bool fixtureNamed;
        bool sim;
    };
    // Unset and empty names give linux, a fixture path alone gives sim, and "sim" or "linux"
    // choose by name; any other value fails, as checked after the loop.
    for (const Case& c : {Case{std::nullopt, false, false}, Case{"", false, false}, Case{std::nullopt, true, true},
                          Case{"sim", false, true}, Case{"linux", false, false}}) {
        env.clear();
        if (c.value) {
            env["QUENBRY_PLATFORM"] = *c.value;
        }
        if (c.fixtureNamed) {
            env["QUENBRY_SIM_DESKTOP"] = dir.file("fixture.json");
        }
        auto host = make();
        ASSERT_TRUE(host) << error;
        EXPECT_EQ(host->kind(), c.sim ? "sim" : "linux");
        EXPECT_EQ(host->sim() != nullptr, c.sim);
        EXPECT_EQ(host->workspace() != nullptr, c.sim);
        // The workspace in platform() is the host's own, so it is null on linux.
        EXPECT_EQ(host->platform().workspace, host->workspace());
        ASSERT_NE(host->platform().fonts, nullptr);
        EXPECT_GT(host->platform().fonts->systemFontSize(), 0);
        ASSERT_NE(host->platform().fileSystem, nullptr);
        ASSERT_NE(host->platform().images, nullptr);
        EXPECT_EQ(&host->platform().mainLoop, &loop);
        // Real files are reachable in both modes (assets lie beside the executable).
        dir.write("asset.txt", "real");
        EXPECT_TRUE(host->platform().fileSystem->fileExists(dir.file("asset.txt")));
    }
    env["QUENBRY_PLATFORM"] = "macos";
    EXPECT_EQ(make(), nullptr);
    EXPECT_EQ(error, "QUENBRY_PLATFORM must be \"sim\" or \"linux\", not \"macos\"");
}

TEST_F(HostTest, SimLoadsTheFixtureAndWritesTheFinalStateOnceAtShutdown) {
    dir.write("fixture.json", R"({"workspace": {"applications": [{"bundleId": "com.example.editor", "frontmost": true}]},
                                  "files": {"/Sim.app/Contents/Info.plist": "<plist/>"}})");
    env = {{"QUENBRY_PLATFORM", "sim"}, {"QUENBRY_SIM_DESKTOP", dir.file("fixture.json")},
           {"QUENBRY_SIM_DESKTOP_OUT", dir.file("out.json")}, {"QUENBRY_SIM_CONTROL", dir.file("c.sock")}};
    auto host = make();
    ASSERT_TRUE(host) << error;
    EXPECT_EQ(host->workspace()->frontmostApplication()->bundleIdentifier, "com.example.editor");
    EXPECT_TRUE(host->platform().fileSystem->fileExists("/Sim.app/Contents/Info.plist"));
    EXPECT_TRUE(std::filesystem::exists(dir.file("c.sock")));
    // Quitting pid 1000 leaves no running application, which the written state must show.
    host->sim()->workspace().quit(1000);
    EXPECT_TRUE(host->shutdown());
    EXPECT_FALSE(std::filesystem::exists(dir.file("c.sock")));
    const Json state = Json::parse(dir.read("out.json"));
    EXPECT_TRUE(state["workspace"]["applications"].empty());
    EXPECT_EQ(state["files"]["/Sim.app/Contents/Info.plist"], "<plist/>");
    std::filesystem::remove(dir.file("out.json"));
    // A second shutdown still succeeds but does not write again, and destroying the host writes
    // nothing either, so out.json stays removed.
    EXPECT_TRUE(host->shutdown());
    host.reset();
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.json")));
}

TEST_F(HostTest, FixtureOrSocketProblemsFailTheStartWithAClearError) {
    // The fixture alone selects sim, so its boolean pid fails the start with the file path and the
    // JSON pointer of the bad value.
    dir.write("fixture.json", R"({"workspace": {"applications": [{"pid": true}]}})");
    env = {{"QUENBRY_SIM_DESKTOP", dir.file("fixture.json")}, {"QUENBRY_SIM_DESKTOP_OUT", dir.file("out.json")}};
    EXPECT_EQ(make(), nullptr);
    EXPECT_EQ(error, dir.file("fixture.json") + ": /workspace/applications/0/pid: expected an integer, got boolean");
    // The control path is a directory, which the start rejects; a host that never started writes
    // no final state.
    env = {{"QUENBRY_PLATFORM", "sim"}, {"QUENBRY_SIM_CONTROL", dir.path()}, {"QUENBRY_SIM_DESKTOP_OUT", dir.file("out.json")}};
    EXPECT_EQ(make(), nullptr);
    EXPECT_THAT(error, HasSubstr("not a socket"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.json")));
}

TEST_F(HostTest, AFailedFinalStateWriteIsReported) {
    // The output path's parent directories do not exist: the start succeeds, and only shutdown
    // fails, returning false with a message.
    env = {{"QUENBRY_PLATFORM", "sim"}, {"QUENBRY_SIM_DESKTOP_OUT", dir.file("no/such/dir/out.json")}};
    auto host = make();
    ASSERT_TRUE(host) << error;
    std::string message;
    EXPECT_FALSE(host->shutdown(&message));
    EXPECT_THAT(message, HasSubstr("cannot write the final state: cannot create"));
}

} // namespace

namespace {

TEST_F(HostTest, SettingsAreTheSimulatedSectionOrAFileUnderTheConfigurationDirectory) {
    env = {{"QUENBRY_PLATFORM", "sim"}};
    auto simHost = make();
    ASSERT_TRUE(simHost) << error;
    ASSERT_NE(simHost->platform().settings, nullptr);
    simHost->platform().settings->setNumber("k", 2);
    // Sim settings live in the desktop state's "settings" section, where the number is kept as a
    // double.
    EXPECT_EQ(simHost->sim()->state()["settings"], (Json{{"k", 2.0}}));

    env = {{"QUENBRY_PLATFORM", "linux"}, {"XDG_CONFIG_HOME", dir.path()}};
    auto linuxHost = make();
    ASSERT_TRUE(linuxHost) << error;
    ASSERT_NE(linuxHost->platform().settings, nullptr);
    linuxHost->platform().settings->setInteger("k", 3);
    // The linux backend stores settings as JSON in quenbry/settings.json under XDG_CONFIG_HOME,
    // here the temporary directory.
    EXPECT_EQ(Json::parse(dir.read("quenbry/settings.json")), (Json{{"k", 3}}));
    // Without DISPLAY (and without asking for windows) there is no window server.
    EXPECT_EQ(linuxHost->platform().windowServer, nullptr);
}

} // namespace
