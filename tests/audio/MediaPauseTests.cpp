// Pausing media for a recording and resuming only what the pause silenced,
// on simulated players and the manual clock.
#include "Audio/MediaPauseController.h"

#include "quenbry/platform/sim/SimMediaPlayers.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

using namespace quenbry;
using platform::sim::Json;
using Strings = std::vector<std::string>;

namespace {

// The widget is pid 50, started by the host application (pid 40).
constexpr const char* kWorkspace = R"({"applications": [
    {"bundleId": "com.quenbry.host", "pid": 40},
    {"bundleId": "com.quenbry.host.helper", "pid": 41, "parentPid": 40},
    {"bundleId": "com.example.music", "pid": 600},
    {"bundleId": "com.example.video", "pid": 700},
    {"bundleId": "com.example.call", "pid": 800},
    {"bundleId": "com.example.agent", "pid": 900, "activationPolicy": "accessory"}],
  "processes": [{"pid": 50, "parentPid": 40}, {"pid": 51, "parentPid": 50}, {"pid": 701, "parentPid": 700},
                {"pid": 702, "parentPid": 701}]})";

// Members are built in declaration order, and that order matters: the loop takes the clock, the
// desktop takes the loop, and the players are added to the desktop before the controller is made
// from all of them.
struct World {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimDesktop desktop{loop};
    platform::sim::SimMediaPlayers& players = desktop.add(std::make_unique<platform::sim::SimMediaPlayers>(desktop));
    Strings logLines;
    // Held by pointer because the controller can only be built in the constructor body, after the
    // fixture has been loaded into the desktop.
    std::unique_ptr<widget::MediaPauseController> controller;

    explicit World(const std::string& playersSection) {
        // The players section is spliced in whole, so it must be a complete JSON object. Besides
        // its "players" array, it can also carry "commandSender" and "processList", as later tests
        // do.
        desktop.loadFixture(Json::parse(R"({"workspace": )" + std::string(kWorkspace) + R"(, "players": )" + playersSection + "}"));
        // The same simulated players object is passed twice. RealMediaWorld passes the audio
        // backend and the media control in these two places. The identity says the widget is pid
        // 50 with parent 40, matching the workspace fixture above.
        controller = std::make_unique<widget::MediaPauseController>(
            loop, &desktop.workspace(), &players, &players,
            [this](std::string_view tag, std::string_view message) {
                // Log entries are stored as "[tag] message", the exact form the expected strings
                // below are written in.
                logLines.push_back("[" + std::string(tag) + "] " + std::string(message));
            },
            widget::MediaPauseController::ProcessIdentity{50, 40});
    }
    // Only the manual clock moves; there is no loop pumping like CaptureWorld's settle. The tests
    // expect the sustain check and the verdict to arrive through the clock advance alone.
    void advance(double seconds) { clock.advance(runtime::Seconds(seconds)); }
};

// `more` is pasted inside the array right after the music entry, so it must begin with a comma.
// For example, musicLingering(2) yields {"players": [{"bundleId": "com.example.music", "playing":
// true, "stopsAfter": 2.000000, "startsAfter": 0.2}]}, because std::to_string of a double prints
// six decimals.
std::string musicLingering(double stopsAfter, const std::string& more = "") {
    return R"({"players": [{"bundleId": "com.example.music", "playing": true, "stopsAfter": )" + std::to_string(stopsAfter) +
           R"(, "startsAfter": 0.2})" + more + "]}";
}

} // namespace

// With no player sounding, the controller only logs. The later resume then has nothing to act on,
// so no command reaches any player.
TEST(MediaPause, NothingPlayingLeavesMediaAlone) {
    World w(R"({"players": [{"bundleId": "com.example.music"}]})");
    w.controller->pauseIfPlaying();
    EXPECT_FALSE(w.controller->didPause());
    w.advance(10);
    w.controller->resume();
    EXPECT_TRUE(w.players.received().empty());
    EXPECT_EQ(w.logLines, Strings{"[MediaPause] no app is producing audio leaving media alone"});
}

// Timeline: pause at 0 s. The music lingers until 2 s, so the 1.5 s sustain check still hears it.
// At 2.5 s the verdict names it as silenced by the pause. Resume then sends play, and the music
// sounds again after its 0.2 s start delay.
TEST(MediaPause, APlayerThePauseSilencedResumesAfterTheRecording) {
    World w(musicLingering(2));
    w.controller->pauseIfPlaying();
    EXPECT_TRUE(w.controller->didPause());
    EXPECT_TRUE(w.controller->isVerifying());
    w.advance(2.5);
    EXPECT_EQ(w.controller->stoppedByPause(), (widget::MediaPauseController::AppSet{"com.example.music"}));
    EXPECT_FALSE(w.controller->isVerifying());
    EXPECT_FALSE(w.players.isPlaying("com.example.music"));
    w.controller->resume();
    w.advance(0.2);
    EXPECT_TRUE(w.players.isPlaying("com.example.music"));
    EXPECT_EQ(w.players.received(), (Strings{"pause", "play"}));
    EXPECT_EQ(w.logLines, (Strings{
                              "[MediaPause] pausing; audio out from [com.example.music]",
                              "[MediaPause] MRMediaRemoteSendCommand(pause) -> true",
                              "[MediaPause] sustained after 1.5s: [com.example.music]",
                              "[MediaPause] verdict: our pause silenced [com.example.music]",
                              "[MediaPause] resuming [com.example.music]",
                              "[MediaPause] MRMediaRemoteSendCommand(play) -> true",
                          }));
}

// Each verdict comes from two observations: who still sounds at the 1.5 s check, and who of those
// is silent when the verdict lands. Music that stops at 0.5 s is gone before the check, so nothing
// is credited. A call that ignores commands never stops, so the 4 s deadline ends with an empty
// verdict. When music stops at 3 s and the call goes on, only the music is credited.
TEST(MediaPause, VerdictsOfTheSustainCheck) {
    struct Case {
        const char* name;
        std::string players;
        double recordFor;
        Strings verdictLines;
        Strings received;
    };
    const std::vector<Case> cases = {
        {"stops within 1.5 s: not ours to resume", musicLingering(0.5), 5,
         {"[MediaPause] sustained after 1.5s: []", "[MediaPause] verdict: our pause silenced []"}, {"pause"}},
        {"a call never stops: empty verdict after 4 s",
         R"({"players": [{"bundleId": "com.example.call", "playing": true, "ignoresCommands": true}]})", 5,
         {"[MediaPause] sustained after 1.5s: [com.example.call]", "[MediaPause] verdict: our pause silenced []"}, {"pause"}},
        {"music stops, the call goes on", musicLingering(3, R"(, {"bundleId": "com.example.call", "playing": true, "ignoresCommands": true})"), 5,
         {"[MediaPause] sustained after 1.5s: [com.example.call, com.example.music]",
          "[MediaPause] verdict: our pause silenced [com.example.music]"},
         {"pause", "play"}},
    };
    // A fresh world per case. Recording for 5 s outlasts every verdict, and the extra second after
    // resume lets a sent play take effect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w(c.players);
        w.controller->pauseIfPlaying();
        w.advance(c.recordFor);
        w.controller->resume();
        w.advance(1);
        Strings verdict;
        // Only the sustain and verdict lines are compared, so other log lines may change without
        // breaking the cases.
        for (const auto& line : w.logLines) {
            if (line.find("sustained") != std::string::npos || line.find("verdict") != std::string::npos) {
                verdict.push_back(line);
            }
        }
        EXPECT_EQ(verdict, c.verdictLines);
        EXPECT_EQ(w.players.received(), c.received);
        // Whenever the pause was the only command sent, the run must end with the explicit
        // not-resuming line.
        if (c.received.size() == 1) {
            EXPECT_EQ(w.logLines.back(), "[MediaPause] our pause silenced nothing that is still silent; not resuming");
        }
    }
}

// The call never goes silent, so only the deadline ends verification: still verifying at 3.9 s,
// done at exactly 4.0 s with an empty set.
TEST(MediaPause, TheVerdictTimesOutFourSecondsAfterThePause) {
    World w(R"({"players": [{"bundleId": "com.example.call", "playing": true, "ignoresCommands": true}]})");
    w.controller->pauseIfPlaying();
    w.advance(3.9);
    EXPECT_TRUE(w.controller->isVerifying());
    w.advance(0.1);
    EXPECT_FALSE(w.controller->isVerifying());
    EXPECT_EQ(w.controller->stoppedByPause(), widget::MediaPauseController::AppSet{});
}

// Resume at 1 s arrives before the verdict. didPause already reads false, but the resume is held
// as pending with no play sent. Once the music stops at 2 s and the verdict comes, advancing to
// 2.5 s delivers the held play.
TEST(MediaPause, ARecordingEndingBeforeTheVerdictResumesWhenItComes) {
    World w(musicLingering(2));
    w.controller->pauseIfPlaying();
    w.advance(1);
    w.controller->resume();
    EXPECT_FALSE(w.controller->didPause());
    EXPECT_TRUE(w.controller->resumeWhenEvaluated());
    EXPECT_EQ(w.players.received(), Strings{"pause"});
    w.advance(1.5); // the verdict comes at 2 s
    EXPECT_FALSE(w.controller->resumeWhenEvaluated());
    EXPECT_EQ(w.players.received(), (Strings{"pause", "play"}));
}

// A second pauseIfPlaying during verification cancels the pending resume from the first recording.
// The result is two pause commands and no play, even after the verdicts are due.
TEST(MediaPause, ANewRecordingBeforeTheVerdictDropsThePendingResume) {
    World w(musicLingering(2, R"(, {"bundleId": "com.example.video", "playing": true, "stopsAfter": 2})"));
    w.controller->pauseIfPlaying(); // the video is now playing: it gets the pause
    w.advance(1);
    w.controller->resume();
    w.controller->pauseIfPlaying(); // a second recording while music and video still sound
    EXPECT_FALSE(w.controller->resumeWhenEvaluated());
    EXPECT_TRUE(w.controller->didPause());
    w.advance(5);
    EXPECT_EQ(w.players.received(), (Strings{"pause", "pause"}));
}

// userPlay succeeds, so the music is sounding again at resume time. Since a silenced app counts
// only while it is still silent, no play is sent.
TEST(MediaPause, APlayerTheUserRestartedIsLeftAlone) {
    World w(musicLingering(2));
    w.controller->pauseIfPlaying();
    w.advance(2.5);
    EXPECT_TRUE(w.players.userPlay("com.example.music"));
    w.controller->resume();
    w.advance(1);
    EXPECT_EQ(w.players.received(), Strings{"pause"});
    EXPECT_EQ(w.logLines.back(), "[MediaPause] our pause silenced nothing that is still silent; not resuming");
}

// Disabled, pauseIfPlaying neither pauses nor logs. A pause taken while enabled is still resumed
// after the switch is turned off again.
TEST(MediaPause, TheSwitchStopsPausingButNotResuming) {
    World w(musicLingering(2));
    w.controller->setEnabled(false);
    w.controller->pauseIfPlaying();
    EXPECT_FALSE(w.controller->didPause());
    EXPECT_TRUE(w.logLines.empty());
    w.controller->setEnabled(true);
    w.controller->pauseIfPlaying();
    w.advance(2.5);
    w.controller->setEnabled(false);
    w.controller->resume();
    EXPECT_EQ(w.players.received(), (Strings{"pause", "play"}));
}

// Source attribution: pid 702 walks 702 → 701 → 700 up to the video app. The host (40), its helper
// (parent 40), anything under the widget (51) or the widget itself (50), and accessory
// applications are all excluded.
TEST(MediaPause, WhoseAudioCounts) {
    struct Case {
        std::string player; // bundle id and optional source pid
        std::optional<int> pid;
        Strings counted;
    };
    const std::vector<Case> cases = {
        {"com.example.video", 702, {"com.example.video"}},     // a helper's helper: the regular app above it
        {"com.example.video", std::nullopt, {"com.example.video"}},
        {"com.quenbry.host", std::nullopt, {}},                // the host
        {"com.quenbry.host.helper", std::nullopt, {}},         // a host helper, by its bundle id
        {"com.example.music", 51, {}},                         // a process under the widget
        {"com.example.music", 50, {}},                         // the widget itself
        {"com.example.agent", std::nullopt, {}},               // an accessory application
    };
    for (const auto& c : cases) {
        Json player{{"bundleId", c.player}, {"playing", true}};
        // The player gets a "pid" only when the case gives one; otherwise the fixture decides the
        // source.
        if (c.pid) {
            player["pid"] = *c.pid;
        }
        // The players section is built as JSON and then dumped to text, because World takes the
        // section as a string.
        World w(Json{{"players", Json::array({player})}}.dump());
        const auto apps = w.controller->processesRunningOutput();
        // The failure message prints the player and the pid, with 0 meaning none was given.
        EXPECT_EQ(Strings(apps.begin(), apps.end()), c.counted) << c.player << " " << c.pid.value_or(0);
    }
}

// With the command sender missing or refusing, both the pause and the resume go out as the
// play/pause media key. logLines[0] is the "pausing" line. A refusal logs its false result first,
// which pushes the fallback line to index 2.
TEST(MediaPause, WithoutACommandSenderTheMediaKeyIsPosted) {
    for (const auto* sender : {"missing", "refuses"}) {
        SCOPED_TRACE(sender);
        World w(R"({"commandSender": ")" + std::string(sender) +
                R"(", "players": [{"bundleId": "com.example.music", "playing": true, "stopsAfter": 2}]})");
        w.controller->pauseIfPlaying();
        w.advance(2.5);
        w.controller->resume();
        w.advance(0.5);
        EXPECT_EQ(w.players.received(), (Strings{"media-key", "media-key"}));
        EXPECT_TRUE(w.players.isPlaying("com.example.music"));
        const Strings fallback{"[MediaPause] command unavailable falling back to the play/pause media key"};
        if (std::string(sender) == "refuses") {
            EXPECT_EQ(w.logLines[1], "[MediaPause] MRMediaRemoteSendCommand(pause) -> false");
            EXPECT_EQ(w.logLines[2], fallback[0]);
        } else {
            EXPECT_EQ(w.logLines[1], fallback[0]);
        }
    }
}

// With no process list, the sound is attributed to "system-audio" instead of an app. That one
// entry is still paused and later resumed.
TEST(MediaPause, WithoutAProcessListAnySoundCountsAsSystemAudio) {
    World w(R"({"processList": false, "players": [{"bundleId": "com.example.music", "playing": true, "stopsAfter": 2}]})");
    w.controller->pauseIfPlaying();
    w.advance(2.5);
    w.controller->resume();
    EXPECT_EQ(w.logLines.front(), "[MediaPause] pausing; audio out from [system-audio]");
    EXPECT_EQ(w.players.received(), (Strings{"pause", "play"}));
}
