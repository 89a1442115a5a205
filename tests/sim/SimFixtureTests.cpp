/*
 * Tests loading fixtures into SimDesktop: JSON documents whose workspace, files, timeline and
 * settings sections set up the simulated world. A malformed fixture must throw SimError with a
 * message that starts with the JSON pointer of the bad member. A rejected fixture must change
 * nothing, even when only its last section is bad. The state of a loaded world must load back as
 * an equal fixture. loadFixtureFile puts the file path in front of every error and refuses text
 * nested past 512 levels, and fixtures built in code are held to the same bound.
 */
#include "TempDir.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/platform/sim/SimFixtureLoader.h"
#include "quenbry/platform/sim/SimSettings.h"
#include "quenbry/platform/sim/SimWorkspace.h"
#include "quenbry/runtime/ManualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::platform::sim;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct FixtureTest : ::testing::Test {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};

    // Returns the SimError message, or an empty string when the fixture loads. Other exception
    // types are not caught here and fail the test.
    std::string loadError(const std::string& text) {
        try {
            desktop.loadFixture(Json::parse(text));
        } catch (const SimError& e) {
            return e.what();
        }
        return "";
    }
};

TEST_F(FixtureTest, MalformedFixturesAreRejectedNamingTheJsonPath) {
    // Each case pairs a fixture with its exact message. Array indexes count from 0, and member
    // names are escaped as JSON pointers, so "/a/b" appears as "~1a~1b". 4294967297 is 2^32 + 1,
    // out of a 32-bit range. 1000000.5 is refused, so even a fraction over the bound counts. Known
    // sections here are only timeline, workspace and files because no settings part is added.
    const std::pair<std::string, std::string> cases[] = {
        {R"([])", "/: expected an object, got array"},
        {R"({"pasteboard": {}})", "/pasteboard: unknown section (known: timeline, workspace, files)"},
        {R"({"workspace": []})", "/workspace: expected an object, got array"},
        {R"({"workspace": {"apps": []}})", "/workspace/apps: unknown member"},
        {R"({"workspace": {"applications": [{"bundleId": "a"}, {"pid": "12"}]}})",
         "/workspace/applications/1/pid: expected an integer, got string"},
        {R"({"workspace": {"applications": [{"pid": 1.5}]}})", "/workspace/applications/0/pid: expected an integer, got number"},
        {R"({"workspace": {"applications": [{"pid": 0}]}})", "/workspace/applications/0/pid: expected a pid > 0"},
        {R"({"workspace": {"applications": [{"pid": 4294967297}]}})", "/workspace/applications/0/pid: integer out of range"},
        {R"({"workspace": {"applications": [{"pid": 5}, {"pid": 5}]}})", "/workspace/applications/1/pid: pid 5 is used twice"},
        {R"({"workspace": {"applications": [{"frontmost": true}, {"frontmost": true}]}})",
         "/workspace/applications/1/frontmost: only one application can be frontmost"},
        {R"({"workspace": {"applications": [{"activationPolicy": "background"}]}})",
         "/workspace/applications/0/activationPolicy: expected \"regular\", \"accessory\" or \"prohibited\""},
        {R"({"workspace": {"processes": [{"name": "x"}]}})", "/workspace/processes/0/pid: missing (expected an integer)"},
        {R"({"files": {"relative/path": "x"}})", "/files/relative~1path: expected an absolute path, got \"relative/path\""},
        {R"({"files": {"/a": "x", "/a/b": "y"}})", "/files/~1a~1b: /a is a file"},
        {R"({"files": {"/a": 3}})", "/files/~1a: expected a string (file contents) or {\"directory\": true}"},
        {R"({"timeline": [{"at": -1, "op": "ping"}]})", "/timeline/0/at: expected a number of seconds >= 0"},
        {R"({"timeline": [{"at": 1e300, "op": "ping"}]})", "/timeline/0/at: more than 1000000 seconds"},
        {R"({"timeline": [{"at": 1000000.5, "op": "ping"}]})", "/timeline/0/at: more than 1000000 seconds"},
        {R"({"timeline": [{"at": 1, "op": "fly"}]})", "/timeline/0/op: unknown op: fly"},
    };
    // Streaming the fixture after the check names the case that failed.
    for (const auto& [fixture, message] : cases) {
        EXPECT_EQ(loadError(fixture), message) << fixture;
    }
}

TEST_F(FixtureTest, AFixtureWithOneBadSectionInstallsNothing) {
    // Written before the load, so the test can show that an existing tree entry survives a
    // rejected fixture.
    desktop.files().writeFile("/before", "kept");
    // Only the timeline op is bad; the workspace and files sections are valid on their own.
    const std::string error = loadError(R"({
        "workspace": {"applications": [{"bundleId": "com.example.editor", "frontmost": true}]},
        "files": {"/new": "x"},
        "timeline": [{"at": 0, "op": "nope"}]
    })");
    EXPECT_THAT(error, StartsWith("/timeline/0/op"));
    // Neither valid section took effect: there are no applications and no /new.
    EXPECT_TRUE(desktop.workspace().runningApplications().empty());
    EXPECT_FALSE(desktop.files().fileExists("/new"));
    EXPECT_TRUE(desktop.files().fileExists("/before"));
}

TEST_F(FixtureTest, ApplicationsGetStablePidsAndTheFrontmostComesFirst) {
    ASSERT_EQ(loadError(R"({"workspace": {
        "applications": [
            {"bundleId": "com.example.a", "name": "A"},
            {"bundleId": "com.example.b", "name": "B", "pid": 1000, "bundlePath": "/Applications/B.app", "frontmost": true},
            {"bundleId": "com.example.c", "name": "C", "parentPid": 77, "activationPolicy": "accessory"}
        ],
        "processes": [{"pid": 77, "parentPid": 1000, "name": "helper"}]
    }})"),
              "");
    auto& workspace = desktop.workspace();
    // Applications without a pid take the first free pid counting up from 1000, skipping the 1000
    // that B claims: A gets 1001 and C gets 1002.
    EXPECT_EQ(workspace.pidForBundleId("com.example.a"), 1001);
    EXPECT_EQ(workspace.pidForBundleId("com.example.c"), 1002);
    ASSERT_TRUE(workspace.frontmostApplication().has_value());
    EXPECT_EQ(workspace.frontmostApplication()->bundlePath, "/Applications/B.app");
    // C's parentPid 77 is the listed helper process, whose own parent is B at 1000.
    EXPECT_EQ(workspace.parentProcessId(1002), 77);
    EXPECT_EQ(workspace.parentProcessId(77), 1000);
    // B was given no parentPid and reports 1, while a pid nobody uses reports none.
    EXPECT_EQ(workspace.parentProcessId(1000), 1);
    EXPECT_FALSE(workspace.parentProcessId(4242).has_value());
    EXPECT_EQ(workspace.applicationWithPid(1002)->activationPolicy, platform::ActivationPolicy::accessory);
}

TEST_F(FixtureTest, TheStateLoadsBackAsAFixture) {
    ASSERT_EQ(loadError(R"({"workspace": {"applications": [{"bundleId": "com.example.a", "frontmost": true}, {"name": "B"}],
                            "processes": [{"pid": 9}]},
                            "files": {"/A.app/Contents/Frameworks/Electron Framework.framework": {"directory": true},
                                      "/A.app/Contents/Info.plist": "<plist/>"}})"),
              "");
    // Round trip: the state of one desktop, loaded into a fresh desktop on the same loop, must
    // give back the same state.
    const Json state = desktop.state();
    SimDesktop copy{loop};
    copy.loadFixture(state);
    EXPECT_EQ(copy.state(), state);
    // Only the two listed entries appear; the parent directories implied by their paths are not
    // added, and the directory keeps its {"directory": true} form.
    EXPECT_EQ(state["files"], Json::parse(R"({"/A.app/Contents/Frameworks/Electron Framework.framework": {"directory": true},
                                              "/A.app/Contents/Info.plist": "<plist/>"})"));
}

TEST(FixtureFileTest, FileErrorsStartWithTheFixturePath) {
    quenbry::test::TempDir dir;
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    std::string error;
    // The same error string is reassigned by each failing call; a missing file gives the path and
    // a fixed message.
    EXPECT_FALSE(loadFixtureFile(desktop, dir.file("missing.json"), error));
    EXPECT_EQ(error, dir.file("missing.json") + ": cannot open the fixture file");
    dir.write("bad.json", "{\"workspace\": ");
    EXPECT_FALSE(loadFixtureFile(desktop, dir.file("bad.json"), error));
    // Parse failures carry the parser's own message after "invalid JSON: ", so only the prefix is
    // fixed.
    EXPECT_THAT(error, StartsWith(dir.file("bad.json") + ": invalid JSON: "));
    dir.write("wrong.json", R"({"workspace": {"applications": [{"name": 3}]}})");
    EXPECT_FALSE(loadFixtureFile(desktop, dir.file("wrong.json"), error));
    // Content errors keep loadFixture's JSON pointer format, with the file path in front.
    EXPECT_EQ(error, dir.file("wrong.json") + ": /workspace/applications/0/name: expected a string, got integer");
    dir.write("good.json", R"({"workspace": {"applications": [{"name": "Editor"}]}})");
    EXPECT_TRUE(loadFixtureFile(desktop, dir.file("good.json"), error));
    // The only application has no pid, so it gets 1000.
    EXPECT_EQ(desktop.workspace().applicationWithPid(1000)->localizedName, "Editor");
}

TEST(FixtureFileTest, NestingDeeperThanTheBoundIsRefusedBeforeParsing) {
    quenbry::test::TempDir dir;
    // Builds depth copies of open, then inner, then depth copies of close.
    const auto nested = [](std::size_t depth, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < depth; ++i) text += open;
        text += inner;
        for (std::size_t i = 0; i < depth; ++i) text += close;
        return text;
    };
    // Opens two objects before the value of "k". The prefix is 19 bytes, so the first case's 511th
    // bracket sits at zero-based byte 19 + 510 = 529.
    const std::string setting = R"({"settings": {"k": )";
    const std::string tree = R"({"accessibility": {"applications": {"a": {"windows": )";
    // The second case fixes only the message prefix because its offset depends on the repeated
    // object text. The last case holds 100000 brackets and an escaped quote inside a string, so
    // only structural brackets may count toward the bound.
    const struct {
        std::string text;
        std::string error;  // empty: within the bound, the fixture loads
    } cases[] = {
        // The 511th bracket opened below the two objects is level 513.
        {setting + nested(200000, "[", "1", "]") + "}}", "nesting deeper than 512 levels at byte " + std::to_string(setting.size() + 510)},
        {tree + nested(20000, R"([{"role": "AXGroup", "children": )", "[]", "}]") + "}}}}",
         "nesting deeper than 512 levels at byte "},
        {setting + nested(510, "[", "1", "]") + "}}", ""},
        {setting + "\"" + std::string(100000, '[') + "\\\"{\"}}", ""},
    };
    // Each case gets a fresh desktop with a SimSettings part added, which makes the settings
    // section known and keeps one case from seeing another's result.
    for (const auto& c : cases) {
        runtime::ManualClock clock;
        runtime::MainLoop loop{clock};
        SimDesktop desktop{loop};
        desktop.add(std::make_unique<SimSettings>());
        dir.write("deep.json", c.text);
        std::string error;
        if (c.error.empty()) {
            ASSERT_TRUE(loadFixtureFile(desktop, dir.file("deep.json"), error)) << error;
            // EXPECT_TRUE reports only the comparison's outcome, not the two nested values.
            EXPECT_TRUE(desktop.state()["settings"] == Json::parse(c.text)["settings"]);
        } else {
            EXPECT_FALSE(loadFixtureFile(desktop, dir.file("deep.json"), error));
            EXPECT_THAT(error, StartsWith(dir.file("deep.json") + ": invalid JSON: " + c.error));
            // A refused file leaves the settings section empty.
            EXPECT_EQ(desktop.state()["settings"], Json::object());
        }
    }
}

TEST_F(FixtureTest, AFixtureBuiltInCodeIsHeldToTheSameNesting) {
    // Json::parse accepts the 600 levels in memory, and loadFixture then refuses them. The error
    // names the root, not /files/~1a.
    EXPECT_EQ(loadError(R"({"files": {"/a": )" + std::string(600, '[') + std::string(600, ']') + "}}"),
              "/: nesting deeper than 512 levels");
    EXPECT_EQ(desktop.state()["files"], Json::object());
}

} // namespace
