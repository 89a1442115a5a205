/*
 * Tests how SimDesktop hosts pluggable facilities, each owning a named fixture section, a state
 * section, optional request ops and a list of facilities it depends on. Loading a fixture first
 * validates every section through load(), which returns a closure that installs the section
 * afterwards, so a bad section changes nothing. Installs run in registration order, and the
 * timeline's events are scheduled on the clock. Registration rejects duplicate names and ops,
 * including the built-in ones, and facilities registered before their dependencies; lookup works
 * by name or by type.
 */
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::platform::sim;

namespace {

// A stand-in for a later facility (pasteboard, keyboard...): one counter.
class CounterFacility final : public SimFacility {
public:
    // Name and op are parameters so the uniqueness test can make either one clash with a
    // registered facility.
    explicit CounterFacility(std::string name = "counter", std::string op = "increment") : name_(std::move(name)), op_(std::move(op)) {}
    int value = 0;

    std::string name() const override { return name_; }
    // Validation happens here, requiring an object with only an integer "value", while the
    // assignment waits for the returned closure, so a failing fixture leaves value untouched.
    std::function<void()> load(const Json& section, const std::string& path) override {
        json::expectObject(section, path);
        json::allowOnly(section, path, {"value"});
        const int v = json::requireInt(section, path, "value");
        return [this, v] { value = v; };
    }
    Json state() const override { return Json{{"value", value}}; }
    std::vector<std::string> commands() const override { return {op_}; }
    Json handle(const std::string&, const Json& request) override {
        // A request without "by" adds 1, so the timeline event with "by": 2 takes 41 to 43.
        value += json::optionalInt(request, "", "by").value_or(1);
        return Json{{"value", value}};
    }

private:
    std::string name_;
    std::string op_;
};

struct FacilityTest : ::testing::Test {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    SimDesktop desktop{loop};
    // registerFacility returns a base reference, which the cast turns back into the counter every
    // test registers on a fresh desktop.
    CounterFacility& counter = static_cast<CounterFacility&>(desktop.registerFacility(std::make_unique<CounterFacility>()));
};

TEST_F(FacilityTest, AFacilityOwnsItsFixtureSectionStateSectionAndCommands) {
    desktop.loadFixture(Json::parse(R"({"counter": {"value": 40}, "timeline": [{"at": 1, "op": "increment", "by": 2}]})"));
    EXPECT_EQ(counter.value, 40);
    // The fixture sets 40 and the op adds 1, giving 41; at 1 s the timeline adds 2, giving 43, and
    // the reply is ok plus what handle returned.
    EXPECT_EQ(desktop.handleLine(R"({"op":"increment"})"), R"({"ok":true,"value":41})");
    clock.advance(runtime::Seconds(1));
    EXPECT_EQ(desktop.state()["counter"], Json::parse(R"({"value": 43})"));
    EXPECT_EQ(desktop.facility("counter"), &counter);
    EXPECT_EQ(desktop.facility("absent"), nullptr);
}

TEST_F(FacilityTest, FixtureErrorsOfAFacilityNameItsSection) {
    EXPECT_THROW(
        {
            try {
                desktop.loadFixture(Json::parse(R"({"counter": {"value": "many"}})"));
            } catch (const SimError& e) {
                // The message begins with the facility's section, /counter, followed by the key
                // inside it.
                EXPECT_STREQ(e.what(), "/counter/value: expected an integer, got string");
                throw;
            }
        },
        SimError);
    EXPECT_EQ(counter.value, 0);
}

TEST_F(FacilityTest, NamesAndCommandsAreUnique) {
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("counter", "other")), std::logic_error);
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("other", "increment")), std::logic_error);
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("other", "ping")), std::logic_error);
    // "timeline" and "workspace" are refused as names, just as the built-in op "ping" is refused
    // above.
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("timeline", "x")), std::logic_error);
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("workspace", "y")), std::logic_error);
    // The section count stays at 3, so none of the rejected facilities was added.
    EXPECT_EQ(desktop.state().size(), 3u);
}

TEST_F(FacilityTest, CoreCommandsAndLineHandling) {
    // Surrounding spaces and a trailing CR are accepted and the id is echoed; a value that parses
    // but is not an object gets its own error.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"op":"ping"})", R"({"ok":true,"pong":true})"},
        {R"( {"op":"ping","id":"x"} )" "\r", R"({"id":"x","ok":true,"pong":true})"},
        {R"({"op":)", R"({"error":"invalid JSON","ok":false})"},
        {"\"ping\"", R"({"error":"a request must be a JSON object","ok":false})"},
    };
    for (const auto& [line, reply] : cases) {
        EXPECT_EQ(Json::parse(desktop.handleLine(line)), Json::parse(reply)) << line;
    }
    const Json state = Json::parse(desktop.handleLine(R"({"op":"state"})"));
    EXPECT_EQ(state["state"], desktop.state());
}

// Records the order in which facilities install their sections.
class RecordingFacility final : public SimFacility {
public:
    // Logs its name when its section installs, so tests can check install order; dependencies are
    // given per instance.
    RecordingFacility(std::string name, std::vector<std::string>& log, std::vector<std::string> dependencies = {})
        : name_(std::move(name)), log_(log), dependencies_(std::move(dependencies)) {}
    std::string name() const override { return name_; }
    std::vector<std::string> dependencies() const override { return dependencies_; }
    std::function<void()> load(const Json&, const std::string&) override {
        return [this] { log_.push_back(name_); };
    }
    Json state() const override { return Json::object(); }

private:
    std::string name_;
    std::vector<std::string>& log_;
    std::vector<std::string> dependencies_;
};

TEST_F(FacilityTest, SectionsInstallInRegistrationOrderAndTheTimelineLast) {
    std::vector<std::string> installed;
    desktop.registerFacility(std::make_unique<RecordingFacility>("zeta", installed));
    desktop.registerFacility(std::make_unique<RecordingFacility>("alpha", installed, std::vector<std::string>{"zeta"}));
    // The fixture lists alpha first, but zeta was registered first and installs first; the
    // timeline event at 0 is only scheduled, so the counter holds the fixture's 1 until the clock
    // runs due work.
    desktop.loadFixture(Json::parse(R"({"alpha": {}, "counter": {"value": 1}, "zeta": {}, "timeline": [{"at": 0, "op": "increment"}]})"));
    EXPECT_EQ(installed, (std::vector<std::string>{"zeta", "alpha"}));
    EXPECT_EQ(counter.value, 1); // the timeline's event waits for the clock
    clock.runDueNow();
    EXPECT_EQ(counter.value, 2);
}

TEST_F(FacilityTest, AFacilityNeedsItsDependenciesRegisteredFirst) {
    std::vector<std::string> installed;
    // "later" is not registered, so registration throws and leaves nothing named "early"; get<T>
    // throws when no facility of that type exists, while find<T> returns null.
    EXPECT_THROW(desktop.registerFacility(std::make_unique<RecordingFacility>("early", installed, std::vector<std::string>{"later"})),
                 std::logic_error);
    EXPECT_EQ(desktop.facility("early"), nullptr);
    EXPECT_EQ(&desktop.get<CounterFacility>(), &counter);
    EXPECT_EQ(&desktop.get<SimWorkspace>(), &desktop.workspace());
    EXPECT_EQ(desktop.find<RecordingFacility>(), nullptr);
    EXPECT_THROW(desktop.get<RecordingFacility>(), std::logic_error);
}

// A facility whose objects belong to applications, as element trees and
// players do: one per running application with a template for its bundle id.
class PerAppFacility final : public SimFacility {
public:
    // The workspace is fetched by type, so it must already be registered; the listener mirrors
    // launches of templated bundle ids, quits and activations into objects and activations.
    explicit PerAppFacility(SimDesktop& desktop) : workspace_(desktop.get<SimWorkspace>()) {
        listener_ = workspace_.addAppListener([this](SimWorkspace::AppChange change, const platform::RunningApplication& app) {
            if (change == SimWorkspace::AppChange::launched && templates_.count(app.bundleIdentifier) > 0) {
                objects[app.pid] = templates_.at(app.bundleIdentifier);
            } else if (change == SimWorkspace::AppChange::quit) {
                objects.erase(app.pid);
            } else if (change == SimWorkspace::AppChange::activated) {
                activations.push_back(app.pid);
            }
        });
    }
    // The listener captures this, so it is removed before the facility goes away.
    ~PerAppFacility() override { workspace_.removeAppListener(listener_); }

    std::map<int, std::string> objects; // pid -> object
    std::vector<int> activations;

    std::string name() const override { return "per-app"; }
    std::vector<std::string> dependencies() const override { return {"workspace"}; }
    std::function<void()> load(const Json& section, const std::string& path) override {
        json::expectObject(section, path);
        std::map<std::string, std::string> templates;
        for (const auto& item : section.items()) {
            templates[item.key()] = json::requireString(section, path, item.key());
        }
        // The workspace installs first and launches its applications before any templates are set,
        // so this closure also fills objects for applications already running.
        return [this, templates] {
            templates_ = templates;
            for (const auto& app : workspace_.runningApplications()) {
                if (templates_.count(app.bundleIdentifier) > 0) {
                    objects[app.pid] = templates_.at(app.bundleIdentifier);
                }
            }
        };
    }
    Json state() const override { return Json(objects); }

private:
    SimWorkspace& workspace_;
    platform::Workspace::ObserverId listener_;
    std::map<std::string, std::string> templates_;
};

TEST_F(FacilityTest, ObjectsOfAnApplicationFollowItsLaunchActivationAndQuit) {
    // Unlike registerFacility, add hands back the concrete type, so its members can be checked
    // directly.
    auto& perApp = desktop.add(std::make_unique<PerAppFacility>(desktop));
    desktop.loadFixture(Json::parse(R"({
        "workspace": {"applications": [{"bundleId": "com.example.editor", "pid": 501, "frontmost": true}]},
        "per-app": {"com.example.editor": "editor tree", "com.example.mail": "mail tree"}})"));
    EXPECT_EQ(perApp.objects, (std::map<int, std::string>{{501, "editor tree"}}));

    ASSERT_TRUE(desktop.handle(Json::parse(R"({"op": "launch", "bundleId": "com.example.mail", "pid": 600})"))["ok"]);
    EXPECT_EQ(perApp.objects.at(600), "mail tree");
    // Launching mail activates it, so activations hold the fixture's frontmost editor, 501, and
    // then 600.
    EXPECT_EQ(perApp.activations, (std::vector<int>{501, 600}));

    ASSERT_TRUE(desktop.handle(Json::parse(R"({"op": "quit-app", "pid": 600})"))["ok"]);
    EXPECT_EQ(perApp.objects.count(600), 0u);
    EXPECT_EQ(perApp.activations.back(), 501); // the editor came back to the front

    // Reloading the workspace ends the old applications first.
    desktop.loadFixture(Json::parse(R"({"workspace": {"applications": []}})"));
    // The editor's quit notification erases pid 501, leaving objects empty.
    EXPECT_TRUE(perApp.objects.empty());
}

} // namespace
