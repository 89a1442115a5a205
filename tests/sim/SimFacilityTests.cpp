#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::platform::sim;

namespace {

// A stand-in for a later facility (pasteboard, keyboard...): one counter.
class CounterFacility final : public SimFacility {
public:
    explicit CounterFacility(std::string name = "counter", std::string op = "increment") : name_(std::move(name)), op_(std::move(op)) {}
    int value = 0;

    std::string name() const override { return name_; }
    std::function<void()> load(const Json& section, const std::string& path) override {
        json::expectObject(section, path);
        json::allowOnly(section, path, {"value"});
        const int v = json::requireInt(section, path, "value");
        return [this, v] { value = v; };
    }
    Json state() const override { return Json{{"value", value}}; }
    std::vector<std::string> commands() const override { return {op_}; }
    Json handle(const std::string&, const Json& request) override {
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
    CounterFacility& counter = static_cast<CounterFacility&>(desktop.registerFacility(std::make_unique<CounterFacility>()));
};

TEST_F(FacilityTest, AFacilityOwnsItsFixtureSectionStateSectionAndCommands) {
    desktop.loadFixture(Json::parse(R"({"counter": {"value": 40}, "timeline": [{"at": 1, "op": "increment", "by": 2}]})"));
    EXPECT_EQ(counter.value, 40);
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
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("timeline", "x")), std::logic_error);
    EXPECT_THROW(desktop.registerFacility(std::make_unique<CounterFacility>("workspace", "y")), std::logic_error);
    EXPECT_EQ(desktop.state().size(), 3u);
}

TEST_F(FacilityTest, CoreCommandsAndLineHandling) {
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

} // namespace
