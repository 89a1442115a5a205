// The settings stores and the widget's saved position on top of them.
#include "Panel/WidgetPositionStore.h"

#include "TempDir.h"

#include "quenbry/platform/linux/JsonFileSettings.h"
#include "quenbry/platform/sim/SimSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace quenbry::widget {
namespace {

using platform::linuxos::JsonFileSettings;
using platform::sim::SimSettings;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The target directories do not exist yet; the inner scope closes the first store before a second
// one reads the same path back.
TEST(JsonFileSettingsTest, WritesAtomicallyIntoANewDirectoryAndReadsBack) {
    test::TempDir dir;
    const std::string path = dir.path() + "/config/quenbry/settings.json";
    {
        JsonFileSettings s(path, nullptr);
        s.setNumber("x", 12.5);
        s.setInteger("id", 7);
    }
    std::vector<std::string> logs;
    JsonFileSettings again(path, [&](const std::string& l) { logs.push_back(l); });
    EXPECT_EQ(again.number("x"), 12.5);
    EXPECT_EQ(again.integer("id"), 7);
    EXPECT_EQ(again.integer("x"), std::nullopt); // not a whole number
    EXPECT_THAT(logs, IsEmpty());
    // The removal made on this store is seen by a fresh store on the same path, so remove writes
    // the file as well.
    again.remove("x");
    JsonFileSettings third(path, nullptr);
    EXPECT_FALSE(third.contains("x"));
    EXPECT_TRUE(third.contains("id"));
    // Nothing but the file is left behind (no temporary files).
    EXPECT_THAT(dir.read("config/quenbry/settings.json"), ::testing::HasSubstr("\"id\": 7"));
    struct stat st {};
    // A nonzero stat result means no file exists at the path plus ".tmp." plus this process id.
    EXPECT_NE(::stat((path + ".tmp." + std::to_string(::getpid())).c_str(), &st), 0);
}

TEST(JsonFileSettingsTest, CorruptOrNonObjectFilesAreIgnoredWithALogLineAndReplacedOnWrite) {
    // Three inputs that are not a JSON object: a truncated object, an array, and bytes that do not
    // parse. Each gives an empty store, exactly one log line, and a file that the next write
    // replaces with a readable one.
    for (const std::string contents : {std::string("{\"x\": 1,"), std::string("[1, 2]"), std::string("\x01\x02garbage")}) {
        test::TempDir dir;
        dir.write("settings.json", contents);
        std::vector<std::string> logs;
        JsonFileSettings s(dir.file("settings.json"), [&](const std::string& l) { logs.push_back(l); });
        EXPECT_FALSE(s.contains("x")) << contents;
        ASSERT_EQ(logs.size(), 1u) << contents;
        EXPECT_THAT(logs[0], ::testing::HasSubstr("ignoring corrupt settings file"));
        s.setNumber("y", 3);
        EXPECT_EQ(JsonFileSettings(dir.file("settings.json"), nullptr).number("y"), 3);
    }
}

// Opening a path with no file logs nothing; a directory at the path is logged once when read and
// once more when a write fails.
TEST(JsonFileSettingsTest, AnUnreadableFileIsLoggedAndAMissingOneIsSilent) {
    test::TempDir dir;
    std::vector<std::string> logs;
    JsonFileSettings missing(dir.file("none.json"), [&](const std::string& l) { logs.push_back(l); });
    EXPECT_THAT(logs, IsEmpty());
    // A directory where the file should be cannot be read as one (nor replaced).
    ::mkdir(dir.file("dir.json").c_str(), 0700);
    JsonFileSettings unreadable(dir.file("dir.json"), [&](const std::string& l) { logs.push_back(l); });
    unreadable.setNumber("x", 1);
    EXPECT_EQ(unreadable.number("x"), 1); // kept in memory
    // Two lines in all: the first from the failed read at construction, the second from the failed
    // write.
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_THAT(logs[1], ::testing::HasSubstr("cannot write settings file"));
}

TEST(JsonFileSettingsTest, DefaultPathFollowsXdgConfigHomeThenHome) {
    // Builds an environment lookup over a fixed map, returning nullopt for any name not in it.
    auto env = [](std::map<std::string, std::string> vars) {
        return [vars](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
    };
    EXPECT_EQ(JsonFileSettings::defaultPath(env({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}})), "/c/quenbry/settings.json");
    // A relative XDG_CONFIG_HOME is not used, so the path falls back to HOME plus ".config"; with
    // neither variable set there is no default path.
    EXPECT_EQ(JsonFileSettings::defaultPath(env({{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}})),
              "/h/.config/quenbry/settings.json");
    EXPECT_EQ(JsonFileSettings::defaultPath(env({})), std::nullopt);
}

TEST(SimSettingsTest, FixtureStateAndCommand) {
    SimSettings s;
    // load returns a callable, which is invoked at once here to apply the fixture.
    s.load(platform::sim::Json{{"a", 1}, {"b", "text"}}, "/settings")();
    EXPECT_EQ(s.integer("a"), 1);
    EXPECT_TRUE(s.contains("b"));
    EXPECT_EQ(s.number("b"), std::nullopt);
    // A fixture that is not an object is rejected with SimError.
    EXPECT_THROW(s.load(platform::sim::Json::array(), "/settings"), platform::sim::SimError);
    s.handle("set-setting", {{"op", "set-setting"}, {"key", "c"}, {"value", 2.5}});
    // A null value removes the key, so "a" is gone from the final state while "b" and the new "c"
    // remain.
    s.handle("set-setting", {{"op", "set-setting"}, {"key", "a"}, {"value", nullptr}});
    EXPECT_THROW(s.handle("set-setting", {{"op", "set-setting"}, {"key", "c"}, {"value", "x"}}), platform::sim::SimError);
    EXPECT_EQ(s.state(), (platform::sim::Json{{"b", "text"}, {"c", 2.5}}));
}

struct PositionStoreWorld {
    SimSettings settings;
    std::vector<std::string> logs;
    // The store reads and writes through the simulated settings and logs in the same "[tag]
    // message" form as the panel world.
    WidgetPositionStore store{&settings, [this](std::string_view tag, std::string_view m) {
                                  logs.push_back("[" + std::string(tag) + "] " + std::string(m));
                              }};
};

TEST(WidgetPositionStoreTest, SavesAndLoadsOriginAndDisplay) {
    PositionStoreWorld w;
    EXPECT_EQ(w.store.load(), std::nullopt);
    // Saving origin (100.5, 200) on screen 3 writes three keys; y is stored as the number 200.0.
    w.store.save({100.5, 200}, ui::Screen{{0, 0, 10, 10}, {0, 0, 10, 10}, 3});
    EXPECT_EQ(w.store.load(), (WidgetStoredPosition{100.5, 3, 200}));
    EXPECT_EQ(w.settings.state(), (platform::sim::Json{{"quenbry.widget.originX", 100.5},
                                                       {"quenbry.widget.screenID", 3},
                                                       {"quenbry.widget.originY", 200.0}}));
    EXPECT_THAT(w.logs, IsEmpty());
}

TEST(WidgetPositionStoreTest, RefusesNonFiniteOriginsAndScreensWithoutIdentifier) {
    PositionStoreWorld w;
    // An infinite x and a default screen with no identifier are both refused; nothing is written
    // and each refusal logs its own line, in call order.
    w.store.save({std::numeric_limits<double>::infinity(), 1}, ui::Screen{{}, {}, 1});
    w.store.save({1, 1}, ui::Screen{});
    EXPECT_EQ(w.settings.state(), platform::sim::Json::object());
    EXPECT_THAT(w.logs, ElementsAre("[WidgetPositionStore] skipped saving non-finite widget position",
                                    "[WidgetPositionStore] skipped saving widget position because screen identifier was unavailable"));
}

TEST(WidgetPositionStoreTest, InvalidSavedValuesAreDiscardedWithALogLine) {
    // Rejected stored values: screen id 0, a negative id, a non-numeric x, and a fractional id.
    // Each one loads as no position, logs one line, and clears every position key from the store.
    const platform::sim::Json cases[] = {
        {{"quenbry.widget.originX", 1.0}, {"quenbry.widget.screenID", 0}, {"quenbry.widget.originY", 2.0}},
        {{"quenbry.widget.originX", 1.0}, {"quenbry.widget.screenID", -4}, {"quenbry.widget.originY", 2.0}},
        {{"quenbry.widget.originX", "left"}, {"quenbry.widget.screenID", 1}, {"quenbry.widget.originY", 2.0}},
        {{"quenbry.widget.originX", 1.0}, {"quenbry.widget.screenID", 1.5}, {"quenbry.widget.originY", 2.0}},
    };
    for (const auto& fixture : cases) {
        PositionStoreWorld w;
        w.settings.load(fixture, "/settings")();
        EXPECT_EQ(w.store.load(), std::nullopt) << fixture.dump();
        EXPECT_EQ(w.settings.state(), platform::sim::Json::object()) << fixture.dump();
        EXPECT_THAT(w.logs, ElementsAre("[WidgetPositionStore] discarded invalid saved widget position"));
    }
    // A missing key is simply no position.
    PositionStoreWorld w;
    // With originY absent, load returns no position but logs nothing and leaves the other keys in
    // place.
    w.settings.load({{"quenbry.widget.originX", 1.0}, {"quenbry.widget.screenID", 1}}, "/settings")();
    EXPECT_EQ(w.store.load(), std::nullopt);
    EXPECT_THAT(w.logs, IsEmpty());
    EXPECT_TRUE(w.settings.contains("quenbry.widget.originX"));
}

} // namespace
} // namespace quenbry::widget
