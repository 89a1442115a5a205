/*
 * Tests SimWorkspace, the simulated set of running applications, through direct calls and through
 * SimDesktop's JSON commands and fixtures. Activation changes the frontmost application at once,
 * but observers are told later by tasks on the main loop, so tests run the loop before checking
 * notifications. Fixture timeline events and desktop.after delays fall due on the clock, even
 * while a main-loop task sleeps on it. Application traits are read from fixtures, written back
 * into the state and checked for shape.
 */
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimWorkspace.h"
#include "quenbry/runtime/ManualClock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::platform::sim;
using quenbry::platform::RunningApplication;
using ::testing::ElementsAre;

namespace {

struct WorkspaceTest : ::testing::Test {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    // A reference into desktop, which is declared before it and so is built first.
    SimWorkspace& workspace = desktop.workspace();
    std::vector<std::string> activations;

    void SetUp() override {
        // Records the bundle id of each activation the workspace reports, in order.
        workspace.addActivationObserver([this](const RunningApplication& app) { activations.push_back(app.bundleIdentifier); });
    }
    int launch(const std::string& bundleId, bool activate = false) {
        // The name and bundle id are both the given id, and the bundle path is built from it.
        return workspace.launch(RunningApplication{bundleId, bundleId, 0, "/Applications/" + bundleId + ".app"}, activate);
    }
    // Unlike handleLine, handle takes and returns parsed JSON.
    Json command(const std::string& text) { return desktop.handle(Json::parse(text)); }
};

TEST_F(WorkspaceTest, ActivationIsNotifiedLaterOnTheMainLoopAndOnlyOnChange) {
    const int a = launch("a");
    launch("b");
    // Launching without activate leaves no application in front.
    EXPECT_FALSE(workspace.frontmostApplication().has_value());
    EXPECT_TRUE(workspace.activate(a));
    EXPECT_EQ(workspace.frontmostApplication()->pid, a);
    // The front changed at once, but the notification is still queued on the loop.
    EXPECT_TRUE(activations.empty());
    loop.runUntilIdle();
    EXPECT_THAT(activations, ElementsAre("a"));
    // Activating the application already in front succeeds without a second notification, and an
    // unknown pid returns false.
    EXPECT_TRUE(workspace.activate(a)); // already in front
    EXPECT_FALSE(workspace.activate(4242));
    loop.runUntilIdle();
    EXPECT_THAT(activations, ElementsAre("a"));
}

TEST_F(WorkspaceTest, ARemovedObserverIsNotCalledForPendingNotifications) {
    int calls = 0;
    const auto id = workspace.addActivationObserver([&calls](const RunningApplication&) { ++calls; });
    // The queued notification skips the observer removed before the loop ran, while the fixture's
    // own observer still hears it.
    launch("a", true);
    workspace.removeActivationObserver(id);
    loop.runUntilIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_THAT(activations, ElementsAre("a"));
}

TEST_F(WorkspaceTest, QuittingTheFrontmostBringsTheMostRecentlyActiveForward) {
    const int a = launch("a", true);
    const int b = launch("b", true);
    const int c = launch("c", true);
    workspace.activate(b);
    // Quitting the front b brings forward c, the most recently active of those left.
    EXPECT_TRUE(workspace.quit(b));
    EXPECT_EQ(workspace.frontmostApplication()->pid, c);
    EXPECT_TRUE(workspace.quit(a)); // not frontmost: front stays
    EXPECT_EQ(workspace.frontmostApplication()->pid, c);
    EXPECT_FALSE(workspace.quit(a));
    loop.runUntilIdle();
    // Three activating launches give a, b, c; activate(b) gives b; quitting b gives c. Quitting a,
    // which is not in front, adds nothing.
    EXPECT_THAT(activations, ElementsAre("a", "b", "c", "b", "c"));
    EXPECT_EQ(workspace.runningApplications().size(), 1u);
}

TEST_F(WorkspaceTest, ControlCommandsLaunchActivateAndQuitApplications) {
    // The first launch gets pid 1000 and is activated by default; the request's "id" is echoed in
    // the reply.
    EXPECT_EQ(command(R"({"op":"launch","bundleId":"com.example.editor","name":"Editor","id":7})"),
              Json::parse(R"({"ok":true,"pid":1000,"alreadyRunning":false,"id":7})"));
    EXPECT_EQ(command(R"({"op":"launch","bundleId":"com.example.term","activate":false})")["pid"], 1001);
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, "com.example.editor");
    // Launching a running bundle id returns its pid with alreadyRunning true and, with activate
    // left at its default, brings it forward.
    EXPECT_EQ(command(R"({"op":"launch","bundleId":"com.example.term"})"),
              Json::parse(R"({"ok":true,"pid":1001,"alreadyRunning":true})"));
    EXPECT_EQ(workspace.frontmostApplication()->bundleIdentifier, "com.example.term");
    EXPECT_EQ(command(R"({"op":"activate","pid":1000})"), Json::parse(R"({"ok":true,"pid":1000})"));
    EXPECT_EQ(command(R"({"op":"quit-app","bundleId":"com.example.editor"})"), Json::parse(R"({"ok":true,"pid":1000})"));
    // Quitting the front editor leaves term in front.
    EXPECT_EQ(workspace.frontmostApplication()->pid, 1001);
    // Lookup failures name what was sought, member errors use JSON pointer paths, and a non-object
    // request gets its own message.
    const std::pair<std::string, std::string> failures[] = {
        {R"({"op":"activate","bundleId":"com.example.editor"})", "no running application with bundleId com.example.editor"},
        {R"({"op":"activate"})", "/bundleId: missing (expected a string)"},
        {R"({"op":"quit-app","pid":"1001"})", "/pid: expected an integer, got string"},
        {R"({"op":"launch","pid":1001})", "pid 1001 is not available"},
        {R"({"op":"launch","bundle":"x"})", "/bundle: unknown member"},
        {R"({"op":"teleport"})", "unknown op: teleport"},
        {R"({"pid":3})", "/op: missing (expected a string)"},
        {R"([1])", "a request must be a JSON object"},
    };
    for (const auto& [request, error] : failures) {
        EXPECT_EQ(command(request), (Json{{"ok", false}, {"error", error}})) << request;
    }
}

TEST_F(WorkspaceTest, TimelineEventsRunInTimeOrderEvenWhileAMainLoopTaskSleeps) {
    // The timeline is listed out of order: b is due at 0.1 s and a at 0.3 s.
    desktop.loadFixture(Json::parse(R"({
        "workspace": {"applications": [{"bundleId": "a", "frontmost": true}, {"bundleId": "b"}]},
        "timeline": [{"at": 0.3, "op": "activate", "bundleId": "a"}, {"at": 0.1, "op": "activate", "bundleId": "b"}]
    })"));
    std::vector<std::string> seen;
    // Each 0.2 s sleep on the manual clock runs the events due within it: at 0.2 b has come
    // forward, and at 0.4 a is back in front.
    loop.post([&] {
        // Like the engine's settle wait: the world moves while this task sleeps.
        clock.sleep(runtime::Seconds(0.2));
        seen.push_back(workspace.frontmostApplication()->bundleIdentifier);
        clock.sleep(runtime::Seconds(0.2));
        seen.push_back(workspace.frontmostApplication()->bundleIdentifier);
    });
    loop.runUntilIdle();
    EXPECT_THAT(seen, ElementsAre("b", "a"));
    loop.runUntilIdle();
    // The timeline activations reach the observer in time order too.
    EXPECT_THAT(activations, ElementsAre("b", "a"));
}

TEST_F(WorkspaceTest, WorldEventsCanBeCancelled) {
    bool ran = false;
    // after returns a handle; cancelling it before the due time keeps the event from running once
    // the clock passes it.
    auto item = desktop.after(runtime::Seconds(0.5), [&ran] { ran = true; });
    item->cancel();
    clock.advance(runtime::Seconds(1));
    EXPECT_FALSE(ran);
}

} // namespace

namespace {

// What the desktop knows of an application (a Linux desktop, from its
// identity) comes from the fixture, goes back into the state, and is checked.
TEST_F(WorkspaceTest, TraitsComeFromTheFixtureAndGoBackIntoTheState) {
    desktop.loadFixture(Json::parse(R"({"workspace": {"applications": [
        {"bundleId": "Chromium", "pid": 601, "traits": {"chromiumBased": true}, "frontmost": true},
        {"bundleId": "Code", "pid": 602, "traits": {"chromiumBased": true, "electronBased": true}},
        {"bundleId": "XTerm", "pid": 603, "traits": {"terminal": true}},
        {"bundleId": "Mousepad", "pid": 604}]}})"));
    // ApplicationTraits fields are in the order terminal, chromiumBased, electronBased, so this is
    // chromiumBased alone.
    EXPECT_EQ(workspace.frontmostApplication()->traits, (platform::ApplicationTraits{false, true, false}));
    EXPECT_EQ(workspace.applicationWithPid(602)->traits, (platform::ApplicationTraits{false, true, true}));
    EXPECT_EQ(workspace.applicationWithPid(603)->traits, (platform::ApplicationTraits{true, false, false}));
    EXPECT_EQ(workspace.applicationWithPid(604)->traits, platform::ApplicationTraits{});

    const Json state = desktop.state()["workspace"]["applications"];
    ASSERT_EQ(state.size(), 4u);
    // A given traits object is written out whole, with false for each trait not set.
    EXPECT_EQ(state[1]["traits"], Json::parse(R"({"terminal": false, "chromiumBased": true, "electronBased": true})"));
    EXPECT_FALSE(state[3].contains("traits")); // none: left out
    // The state loads back as the same fixture.
    SimDesktop again{loop};
    again.loadFixture(desktop.state());
    // Compares whole RunningApplication values, so traits must survive the round trip as well.
    EXPECT_EQ(again.workspace().runningApplications(), workspace.runningApplications());
}

TEST_F(WorkspaceTest, TraitsOfAnotherShapeAreRefusedAndChangeNothing) {
    launch("kept");
    // Refused shapes: traits that are not an object, an unknown trait, a non-boolean value, and
    // electronBased without chromiumBased.
    const char* fixtures[] = {
        R"({"workspace": {"applications": [{"bundleId": "x", "traits": true}]}})",
        R"({"workspace": {"applications": [{"bundleId": "x", "traits": {"browser": true}}]}})",
        R"({"workspace": {"applications": [{"bundleId": "x", "traits": {"terminal": "yes"}}]}})",
        R"({"workspace": {"applications": [{"bundleId": "x", "traits": {"electronBased": true}}]}})",
    };
    for (const char* fixture : fixtures) {
        EXPECT_THROW(desktop.loadFixture(Json::parse(fixture)), SimError) << fixture;
        // After each refused fixture, the application launched earlier is still the only one
        // running.
        ASSERT_EQ(workspace.runningApplications().size(), 1u) << fixture;
        EXPECT_EQ(workspace.runningApplications()[0].bundleIdentifier, "kept");
    }
}

} // namespace
