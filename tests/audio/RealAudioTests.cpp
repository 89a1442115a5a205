// The PulseAudio and MPRIS backends on a private PulseAudio server (a null
// sink "test_sink", a sine source "test_sine") and a private D-Bus session,
// which scripts/test.d/20-audio-real starts. Without them (QUENBRY_AUDIO_REAL
// unset) every test is skipped. The real world moves in real time here, so
// the tests wait for outcomes with generous deadlines and assert only what
// happened, never how long it took.
#include "Audio/AudioCaptureManager.h"
#include "Audio/MediaPauseController.h"
#include "CaptureWorld.h"

#include "ChildProcess.h"
#include "TempDir.h"

#include "quenbry/platform/linux/MprisMediaControl.h"
#include "quenbry/platform/linux/PulseAudioInput.h"
#include "quenbry/platform/linux/PulseAudioSystemAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

using namespace quenbry;
using Event = widget::AudioCaptureManager::Event;

namespace {

// Only the presence of the variable counts, not its value.
bool realServices() { return std::getenv("QUENBRY_AUDIO_REAL") != nullptr; }

// The macro expands to a bare if, and GTEST_SKIP returns from the test body.
#define REQUIRE_REAL_SERVICES()                                                              \
    if (!realServices()) {                                                                   \
        GTEST_SKIP() << "needs the private PulseAudio and D-Bus of scripts/test.d/20-audio-real"; \
    }

// Runs the main loop on the real clock until `done` or a deadline.
template <typename Done>
bool runUntil(runtime::MainLoop& loop, Done done, double seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // `done` is checked before any waiting, so a condition that is already true returns at once
    // without running the loop.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Each round waits up to 50 ms for posted work and then drains the loop, so completions
        // from capture threads get to run.
        loop.waitForPosted(runtime::Seconds(0.05));
        loop.runUntilIdle();
    }
    return true;
}

// Output is discarded. The raw std::system status is returned, and 0 means the command succeeded.
int shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The first line a command prints.
std::string output(const std::string& command) {
    std::string line;
    // Reads at most 255 characters. A failed popen or no output leaves the line empty.
    if (FILE* f = popen(command.c_str(), "r")) {
        char buffer[256];
        if (fgets(buffer, sizeof buffer, f) != nullptr) {
            line = buffer;
        }
        pclose(f);
    }
    // Trailing newlines and spaces are dropped, so a printed module index compares as bare digits.
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

// The real process tree, with the applications the test names.
class ProcWorkspace final : public platform::Workspace {
public:
    // Only pids registered here resolve to applications; every other lookup in this class reports
    // nothing.
    std::map<int, std::string> apps; // pid -> bundle id

    std::optional<platform::RunningApplication> frontmostApplication() const override { return std::nullopt; }
    std::vector<platform::RunningApplication> runningApplications() const override { return {}; }
    std::optional<platform::RunningApplication> applicationWithPid(int pid) const override {
        auto it = apps.find(pid);
        if (it == apps.end()) {
            return std::nullopt;
        }
        // The bundle id fills both leading fields, and every registered app is reported as
        // regular.
        return platform::RunningApplication{it->second, it->second, pid, "", platform::ActivationPolicy::regular};
    }
    bool activate(int) override { return false; }
    std::optional<int> parentProcessId(int pid) const override {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name in /proc/<pid>/stat is in parentheses and may itself contain ')' or
        // spaces. Parsing therefore starts after the last ')', reading the state character and
        // then the parent pid. A vanished process gives empty text and so nullopt.
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            return std::nullopt;
        }
        char state = 0;
        int parent = 0;
        if (std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2) {
            return std::nullopt;
        }
        return parent;
    }
    ObserverId addActivationObserver(ActivationObserver) override { return 0; }
    void removeActivationObserver(ObserverId) override {}
};

struct RealCapture {
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    // The input is built on the loop before the manager that uses it, following declaration order.
    platform::linuxos::PulseAudioInput input{loop};
    audio::testing::Pipe pipe;
    std::vector<std::string> logLines;
    std::vector<Event> events;
    std::unique_ptr<widget::AudioCaptureManager> manager;
    std::vector<std::int16_t> samples;

    RealCapture() {
        std::signal(SIGPIPE, SIG_IGN);
        const std::string fd = std::to_string(pipe.write);
        manager = std::make_unique<widget::AudioCaptureManager>(
            &input, loop,
            [this](std::string_view tag, std::string_view message) {
                logLines.push_back("[" + std::string(tag) + "] " + std::string(message));
            },
            [fd](const std::string& name) { return name == "WIDGET_AUDIO_PIPE_FD" ? std::optional(fd) : std::nullopt; });
        manager->onEvent = [this](Event e) { events.push_back(std::move(e)); };
    }
    bool receive(std::size_t count) {
        // Samples accumulate across calls, so `count` is a running total, not a number of new
        // samples.
        return runUntil(loop, [&] {
            auto more = pipe.takeSamples();
            samples.insert(samples.end(), more.begin(), more.end());
            return samples.size() >= count;
        });
    }
    // The write completions reach the main loop after the bytes reach the pipe.
    bool eventArrived() {
        return runUntil(loop, [&] { return !events.empty(); });
    }
};

// Sign changes per second: a 440 Hz sine has 880.
int zeroCrossings(const std::vector<std::int16_t>& s, std::size_t from, std::size_t count) {
    // Counts flips between negative and non-negative over `count` samples starting at `from`. The
    // vector must hold at least from + count samples.
    int crossings = 0;
    for (std::size_t i = from + 1; i < from + count; ++i) {
        crossings += (s[i - 1] < 0) != (s[i] < 0);
    }
    return crossings;
}

} // namespace

TEST(PulseAudioInput, ListsSourcesByDescriptionWithADefault) {
    REQUIRE_REAL_SERVICES();
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    platform::linuxos::PulseAudioInput input(loop);
    const auto devices = input.devices();
    auto sine = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.uniqueId == "test_sine"; });
    ASSERT_NE(sine, devices.end());
    EXPECT_FALSE(sine->localizedName.empty());
    // The localized name must be the source's description, not its internal name, and monitor
    // sources of outputs must not appear at all.
    EXPECT_NE(sine->localizedName, "test_sine"); // the description, not the name
    for (const auto& d : devices) {
        EXPECT_NE(d.uniqueId, "test_sink.monitor"); // monitors of outputs are not microphones
    }
    ASSERT_TRUE(input.defaultDevice());
    EXPECT_EQ(input.authorizationStatus(), platform::AudioAuthorizationStatus::authorized);
}

TEST(PulseAudioInput, CapturesTheSineSourceIntoThePipe) {
    REQUIRE_REAL_SERVICES();
    RealCapture c;
    const auto devices = c.input.devices();
    auto sine = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.uniqueId == "test_sine"; });
    ASSERT_NE(sine, devices.end());
    // The device name is passed with surrounding spaces.
    c.manager->start("real-1", "  " + sine->localizedName + " ");
    // 32000 samples is two seconds at 16 kHz. The crossings are measured over the second second.
    ASSERT_TRUE(c.receive(32000));
    ASSERT_TRUE(c.eventArrived());
    EXPECT_EQ(c.events, (std::vector<Event>{Event::started("real-1")}));
    // 16 kHz mono s16le: one second of the 440 Hz sine has about 880 sign changes.
    const int crossings = zeroCrossings(c.samples, 16000, 16000);
    EXPECT_GT(crossings, 860);
    EXPECT_LT(crossings, 900);
    c.manager->stop();
    EXPECT_FALSE(c.manager->isCapturing());
}

TEST(PulseAudioInput, RemovingTheSourceContinuesOnTheDefault) {
    REQUIRE_REAL_SERVICES();
    // pactl prints the new module's index, which is kept for unloading it later.
    const std::string module = output("pactl load-module module-sine-source source_name=test_extra rate=16000 frequency=1000");
    ASSERT_FALSE(module.empty());
    RealCapture c;
    const auto devices = c.input.devices();
    auto extra = std::find_if(devices.begin(), devices.end(), [](const auto& d) { return d.uniqueId == "test_extra"; });
    ASSERT_NE(extra, devices.end());
    // Select it by its exact description (the default sine source's differs in frequency).
    c.manager->start("real-2", extra->localizedName);
    // 16000 samples: one second of audio from the extra source before it is removed.
    ASSERT_TRUE(c.receive(16000));
    ASSERT_TRUE(c.eventArrived());
    ASSERT_EQ(shell("pactl unload-module " + module), 0);
    // The default source (test_sine) remains, so the capture goes on there.
    const bool moved = runUntil(c.loop, [&] {
        return std::find(c.logLines.begin(), c.logLines.end(),
                         "[AudioCapture] the audio input device was disconnected, continuing on the system default") !=
               c.logLines.end();
    });
    EXPECT_TRUE(moved);
    const std::size_t before = c.samples.size();
    // 16000 samples past what was already received prove the capture continued after the move.
    EXPECT_TRUE(c.receive(before + 16000));
    EXPECT_TRUE(c.manager->isCapturing());
    EXPECT_EQ(c.events.front(), Event::started("real-2"));
    // The move to the default source must not produce a second started event.
    EXPECT_EQ(std::count(c.events.begin(), c.events.end(), Event::started("real-2")), 1);
}

TEST(PulseAudioInput, ClosingTheReadEndStopsTheCapture) {
    REQUIRE_REAL_SERVICES();
    RealCapture c;
    // A name that matches no device still captures; 1600 samples is 0.1 s.
    c.manager->start("real-3", "test sine that matches nothing");
    ASSERT_TRUE(c.receive(1600));
    ASSERT_TRUE(c.eventArrived());
    c.pipe.closeRead();
    // With the read end closed, the next write fails. The manager stops on its own and reports
    // stopped after started.
    ASSERT_TRUE(runUntil(c.loop, [&] { return !c.manager->isCapturing(); }));
    EXPECT_EQ(c.events, (std::vector<Event>{Event::started("real-3"), Event::stopped()}));
}

namespace {

struct RealPlayer {
    test::TempDir dir;
    std::string name;
    std::unique_ptr<test::ChildProcess> process;
    int pid = -1; // the player's own process

    // `detached`: outside this test's process tree, as an application the
    // user started (audio from under the widget's own process never counts).
    RealPlayer(const std::string& playerName, bool playing, bool detached = false, double linger = 2) : name(playerName) {
        // The child player is configured only through its environment: bus name, call log file,
        // linger seconds, initial paused state and detachment.
        process = std::make_unique<test::ChildProcess>(
            QUENBRY_MPRIS_PLAYER, std::map<std::string, std::string>{{"MPRIS_NAME", playerName},
                                                                     {"MPRIS_LOG", dir.file("calls")},
                                                                     {"MPRIS_LINGER", std::to_string(linger)},
                                                                     {"MPRIS_PAUSED", playing ? "0" : "1"},
                                                                     {"MPRIS_DETACH", detached ? "1" : "0"}});
        const auto ready = process->nextStdoutLine(std::chrono::seconds(20)); // "ready <pid>"
        // pid stays -1 unless the player prints "ready <pid>" within 20 s. The tests check this
        // with ASSERT_GT.
        if (ready && ready->rfind("ready ", 0) == 0) {
            pid = std::stoi(ready->substr(6));
        }
    }
    std::vector<std::string> calls() const {
        // Each line of the call log is one method the player received.
        std::ifstream in(dir.file("calls"));
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    std::string bus() const { return "org.mpris.MediaPlayer2." + name; }
};

} // namespace

TEST(PulseAudioSystemAudio, PlayingProcessesComeFromUncorkedSinkInputs) {
    REQUIRE_REAL_SERVICES();
    RealPlayer player("sinkcheck", true);
    platform::linuxos::PulseAudioSystemAudio audio;
    ProcWorkspace tree;
    // Polls for up to 15 s for a running output whose process's parent is the player's pid.
    const bool seen = [&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto objects = audio.processObjects();
            for (const auto& p : objects.value_or(std::vector<platform::AudioProcessObject>{})) {
                if (p.isRunningOutput == true && tree.parentProcessId(p.pid) == player.pid) {
                    return true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }();
    EXPECT_TRUE(seen);
    EXPECT_EQ(audio.isDefaultOutputRunningSomewhere(), true);
}

TEST(MprisMediaControl, NeverResumesWhatItDidNotPause) {
    REQUIRE_REAL_SERVICES();
    RealPlayer playing("alpha", true);
    RealPlayer idle("beta", false);
    platform::linuxos::MprisMediaControl media;
    ASSERT_TRUE(media.canSendCommands());
    // Pause and play are broadcast, but only the playing player receives them. The idle one's call
    // log stays empty and its status stays Paused.
    EXPECT_TRUE(media.sendCommand(platform::MediaCommand::pause));
    EXPECT_EQ(media.playbackStatus(playing.bus()), "Paused");
    EXPECT_TRUE(media.sendCommand(platform::MediaCommand::play));
    EXPECT_EQ(media.playbackStatus(playing.bus()), "Playing");
    EXPECT_EQ(media.playbackStatus(idle.bus()), "Paused");
    EXPECT_EQ(playing.calls(), (std::vector<std::string>{"Pause", "Play"}));
    EXPECT_TRUE(idle.calls().empty());
}

namespace {

// The controller on the real backends, its timer on the real clock.
struct RealMediaWorld {
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};
    ProcWorkspace workspace;
    platform::linuxos::PulseAudioSystemAudio audio;
    platform::linuxos::MprisMediaControl media;
    std::vector<std::string> logLines;
    // Declared last, so it is built after the workspace and both backends it points to. The
    // identity is this test process and its parent.
    widget::MediaPauseController controller{
        loop, &workspace, &audio, &media,
        [this](std::string_view, std::string_view message) { logLines.emplace_back(message); },
        widget::MediaPauseController::ProcessIdentity{getpid(), getppid()}};

    bool verdict() {
        // Stops at the first of: a silenced set exists, or verification has ended.
        return runUntil(loop, [&] { return controller.stoppedByPause().has_value() || !controller.isVerifying(); });
    }
};

} // namespace

TEST(MediaPauseOnRealBackends, APausedPlayerResumesAfterTheRecording) {
    REQUIRE_REAL_SERVICES();
    // The player is detached so its audio is outside the test's own process tree. Its pid is
    // registered so it resolves to an app.
    RealPlayer player("gamma", true, true);
    ASSERT_GT(player.pid, 0);
    RealMediaWorld w;
    w.workspace.apps[player.pid] = "org.example.gamma";
    // Waits until the player's sound is visible before pausing, since pauseIfPlaying acts only on
    // audio it can see.
    ASSERT_TRUE(runUntil(w.loop, [&] { return !w.controller.processesRunningOutput().empty(); }));
    w.controller.pauseIfPlaying();
    ASSERT_TRUE(w.controller.didPause());
    ASSERT_TRUE(w.verdict());
    EXPECT_EQ(w.controller.stoppedByPause(), widget::MediaPauseController::AppSet{"org.example.gamma"});
    w.controller.resume();
    EXPECT_EQ(w.media.playbackStatus(player.bus()), "Playing");
    EXPECT_EQ(player.calls(), (std::vector<std::string>{"Pause", "Play"}));
}

TEST(MediaPauseOnRealBackends, APlayerTheUserRestartedIsLeftAlone) {
    REQUIRE_REAL_SERVICES();
    RealPlayer player("delta", true, true);
    ASSERT_GT(player.pid, 0);
    RealMediaWorld w;
    w.workspace.apps[player.pid] = "org.example.delta";
    ASSERT_TRUE(runUntil(w.loop, [&] { return !w.controller.processesRunningOutput().empty(); }));
    w.controller.pauseIfPlaying();
    ASSERT_TRUE(w.verdict());
    // The user's Play goes straight to the player over D-Bus, bypassing the controller.
    ASSERT_EQ(shell("busctl --user call " + player.bus() + " /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Player Play"), 0);
    // Waits until the sound is seen again, so resume finds the player already sounding and leaves
    // it alone.
    ASSERT_TRUE(runUntil(w.loop, [&] { return !w.controller.processesRunningOutput().empty(); }));
    w.controller.resume();
    EXPECT_EQ(player.calls(), (std::vector<std::string>{"Pause", "Play"})); // the user's Play only
    EXPECT_EQ(w.logLines.back(), "our pause silenced nothing that is still silent; not resuming");
}
