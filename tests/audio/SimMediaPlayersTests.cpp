// The simulated players: audio activity by process, delayed reactions to
// commands, the media key, and players that follow their application.
#include "quenbry/platform/sim/SimMediaPlayers.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

using namespace quenbry;
using namespace quenbry::platform;
using sim::Json;

namespace {

// Each test builds a fresh World, so no player state or pending reaction carries over between
// tests. The members must keep this order because each one is built from the one above it.
struct World {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    sim::SimDesktop desktop{loop};
    // The desktop takes ownership of the players through add, and this reference stays valid only
    // while the desktop lives.
    sim::SimMediaPlayers& players = desktop.add(std::make_unique<sim::SimMediaPlayers>(desktop));

    World() {
        // Three players are set up. Music plays, stops 2 s after a pause and starts 0.5 s after a
        // play. Video plays nothing and reports its audio under pid 701, a child of its
        // application 700. Call plays and ignores commands.
        desktop.loadFixture(Json::parse(R"({
          "workspace": {"applications": [
            {"bundleId": "com.example.music", "pid": 600},
            {"bundleId": "com.example.video", "pid": 700},
            {"bundleId": "com.example.call", "pid": 800}],
            "processes": [{"pid": 701, "parentPid": 700, "name": "Video Audio"}]},
          "players": {"players": [
            {"bundleId": "com.example.music", "playing": true, "stopsAfter": 2, "startsAfter": 0.5},
            {"bundleId": "com.example.video", "pid": 701},
            {"bundleId": "com.example.call", "playing": true, "ignoresCommands": true}]}})"));
    }
    // Lists each process object as (pid, running output), in the order the players report them.
    // Use it only while process listing is on.
    std::vector<std::pair<int, bool>> output() const {
        std::vector<std::pair<int, bool>> out;
        const auto objects = players.processObjects();
        for (const auto& p : *objects) {
            // A process with no known output state counts as not running.
            out.emplace_back(p.pid, p.isRunningOutput.value_or(false));
        }
        return out;
    }
};

} // namespace

TEST(SimMediaPlayers, ProcessesReportTheirPlayersOutput) {
    World w;
    // The video application reports its audio under pid 701, the child process named in its "pid",
    // rather than under its own pid 700.
    EXPECT_EQ(w.output(), (std::vector<std::pair<int, bool>>{{600, true}, {701, false}, {800, true}}));
    EXPECT_EQ(w.players.isDefaultOutputRunningSomewhere(), true);
    // Once process listing is switched off through a control command, processObjects returns
    // nothing instead of an empty list.
    w.desktop.handle(Json::parse(R"({"op": "set-players", "processList": false})"));
    EXPECT_FALSE(w.players.canListProcesses());
    EXPECT_FALSE(w.players.processObjects());
}

TEST(SimMediaPlayers, CommandsReachTheNowPlayingPlayerAfterItsDelay) {
    World w;
    // sendCommand returning true only means the command was sent. The player reacts later on the
    // clock.
    EXPECT_TRUE(w.players.sendCommand(MediaCommand::pause));
    // At 1.9 s the pause has not yet taken effect, because music's stopsAfter is 2 s.
    w.clock.advance(runtime::Seconds(1.9));
    EXPECT_TRUE(w.players.isPlaying("com.example.music")); // its output lingers
    // Now 2.1 s have passed, past the 2 s delay.
    w.clock.advance(runtime::Seconds(0.2));
    EXPECT_FALSE(w.players.isPlaying("com.example.music"));
    EXPECT_TRUE(w.players.isPlaying("com.example.call")); // a call never stops
    EXPECT_TRUE(w.players.sendCommand(MediaCommand::play));
    // Exactly music's 0.5 s startsAfter delay.
    w.clock.advance(runtime::Seconds(0.5));
    EXPECT_TRUE(w.players.isPlaying("com.example.music"));
    // The commands are logged in the order they were sent, by name.
    EXPECT_EQ(w.players.received(), (std::vector<std::string>{"pause", "play"}));
}

TEST(SimMediaPlayers, TheUserOverridesAPendingReaction) {
    World w;
    w.players.sendCommand(MediaCommand::pause);
    // The reply reports the player's new playing state at once, with no delay.
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "play-player", "bundleId": "com.example.video"})"))["playing"], true);
    // Pausing and playing music by hand before its delayed pause lands cancels that pending pause.
    w.desktop.handle(Json::parse(R"({"op": "pause-player", "bundleId": "com.example.music"})"));
    w.desktop.handle(Json::parse(R"({"op": "play-player", "bundleId": "com.example.music"})"));
    // 5 s is well past music's 2 s stop delay, so the old pause would have landed by now if it had
    // been kept.
    w.clock.advance(runtime::Seconds(5));
    EXPECT_TRUE(w.players.isPlaying("com.example.music")); // the old pause was dropped
    // The music started last, so the next command goes to it.
    w.players.sendCommand(MediaCommand::pause);
    // The pause reaches only music, and video keeps playing.
    w.clock.advance(runtime::Seconds(5));
    EXPECT_FALSE(w.players.isPlaying("com.example.music"));
    EXPECT_TRUE(w.players.isPlaying("com.example.video"));
}

TEST(SimMediaPlayers, SenderStatesAndTheMediaKey) {
    World w;
    // With "refuses", the sender still looks available, but every command fails.
    w.desktop.handle(Json::parse(R"({"op": "set-players", "commandSender": "refuses"})"));
    EXPECT_TRUE(w.players.canSendCommands());
    EXPECT_FALSE(w.players.sendCommand(MediaCommand::pause));
    // With "missing", the sender is unavailable as well, and neither state records anything in
    // received.
    w.players.setSender(sim::SimMediaPlayers::Sender::missing);
    EXPECT_FALSE(w.players.canSendCommands());
    EXPECT_FALSE(w.players.sendCommand(MediaCommand::pause));
    EXPECT_TRUE(w.players.received().empty());
    // The media key works even while the sender is missing. Three posts leave two "media-key"
    // entries, and the second entry comes from a lone down event, so the up event adds no entry.
    const SystemDefinedEvent down{14, 8, 0xA00, 0x100A00, -1};
    const SystemDefinedEvent up{14, 8, 0xB00, 0x100B00, -1};
    w.players.postSystemDefinedEvent(down);
    w.players.postSystemDefinedEvent(up);
    // 2 s matches music's stop delay, so the first press has paused it.
    w.clock.advance(runtime::Seconds(2));
    EXPECT_FALSE(w.players.isPlaying("com.example.music"));
    w.players.postSystemDefinedEvent(down);
    // The second press acts as play and lands after music's 0.5 s start delay.
    w.clock.advance(runtime::Seconds(0.5));
    EXPECT_TRUE(w.players.isPlaying("com.example.music"));
    EXPECT_EQ(w.players.received(), (std::vector<std::string>{"media-key", "media-key"}));
}

TEST(SimMediaPlayers, QuittingTheApplicationStopsItsPlayer) {
    World w;
    w.players.sendCommand(MediaCommand::pause);
    // Quitting the application while a pause is pending stops the player outright, so it does not
    // wait for the pending reaction.
    w.desktop.handle(Json::parse(R"({"op": "quit-app", "bundleId": "com.example.music"})"));
    w.clock.advance(runtime::Seconds(3));
    EXPECT_FALSE(w.players.isPlaying("com.example.music"));
    // Process 600 leaves the list together with its application.
    EXPECT_EQ(w.output(), (std::vector<std::pair<int, bool>>{{701, false}, {800, true}}));
    // A player whose application has quit cannot be played.
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "play-player", "bundleId": "com.example.music"})"))["ok"], false);
}

TEST(SimMediaPlayers, StateLoadsBackAndBadInputChangesNothing) {
    World w;
    w.players.sendCommand(MediaCommand::pause);
    // The snapshot is taken while music's pause is still pending.
    const Json state = w.desktop.state();
    World again;
    again.desktop.loadFixture(state);
    // Loading the snapshot into a fresh world yields an identical players section.
    EXPECT_EQ(again.desktop.state()["players"], state["players"]);
    // Each case pairs a bad players section with the JSON pointer its error must name: an unknown
    // sender state, a negative delay, a duplicate bundleId and a missing bundleId.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"commandSender", "sometimes"}}, "/players/commandSender"},
        {Json{{"players", Json::array({Json{{"bundleId", "a"}, {"stopsAfter", -1}}})}}, "/players/players/0/stopsAfter"},
        {Json{{"players", Json::array({Json{{"bundleId", "a"}}, Json{{"bundleId", "a"}}})}}, "/players/players/1/bundleId"},
        {Json{{"players", Json::array({Json{{"playing", true}}})}}, "/players/players/0/bundleId"},
    };
    for (const auto& [section, pointer] : cases) {
        try {
            again.desktop.loadFixture(Json{{"players", section}});
            ADD_FAILURE() << section.dump();
        } catch (const sim::SimError& e) {
            EXPECT_NE(std::string(e.what()).find(pointer), std::string::npos) << e.what();
        }
    }
    // Every failed load left the state of the players untouched.
    EXPECT_EQ(again.desktop.state()["players"], state["players"]);
}
