// Keys pressed in the simulated world reach the running widget: it sends the
// hotkey channels to its host, and the push-to-talk key it swallows never
// reaches the application in front.
#include "ChildProcess.h"
#include "SimControlClient.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <thread>

using nlohmann::json;
using quenbry::test::ChildProcess;
using quenbry::test::SimControlClient;
using quenbry::test::TempDir;

namespace {

// Pid of the only application in the fixture. start() writes it into the desktop, kToEditor
// expects it as the receiver, and editorReceived checks it on every recorded event.
constexpr int kEditorPid = 501;

// Builds the host's state-changed message as one JSON line in which only the two hotkey fields
// vary. The phase is a parameter, but every test here sends idle.
std::string stateLine(const std::string& phase, const std::string& primary, const std::string& pushToTalk) {
    return json{{"channel", "widget-bridge:state-changed"},
                {"payload",
                 {{"phase", phase},
                  {"hotkeyLabel", "Fn"},
                  {"audioLevel", 0},
                  {"audioSamples", json::array()},
                  {"hasTranscript", false},
                  {"toneOptions", json::array()},
                  {"activeToneId", ""},
                  {"toneLabel", ""},
                  {"isProcessing", false},
                  {"primaryHotKey", primary},
                  {"pushToTalkHotKey", pushToTalk}}}}
        .dump();
}

// The widget on a desktop with an editor in front, driven over its control socket.
struct HotkeyEndToEnd : ::testing::Test {
    TempDir dir;
    std::unique_ptr<ChildProcess> widget;
    std::unique_ptr<SimControlClient> control;

    // trusted goes into the fixture's accessibility entry, and false makes the widget fall back to
    // watching keys (see the third test). The first stdout line must be the widget's state
    // request, and the control socket is connected only after that line, when it is expected to
    // accept.
    void start(bool trusted) {
        const std::string fixture = dir.file("desktop.json");
        std::ofstream(fixture) << json{
            {"workspace", {{"applications", {{{"bundleId", "com.example.editor"}, {"pid", kEditorPid}, {"frontmost", true}}}}}},
            {"accessibility", {{"trusted", trusted}}}};
        widget = std::make_unique<ChildProcess>(QUENBRY_WIDGET_PATH,
                                                std::map<std::string, std::string>{{"QUENBRY_PLATFORM", "sim"},
                                                                                   {"QUENBRY_SIM_DESKTOP", fixture},
                                                                                   {"QUENBRY_SIM_CONTROL", dir.file("c.sock")}});
        ASSERT_EQ(widget->nextStdoutLine(), R"({"channel":"widget-bridge:request-state"})");
        control = std::make_unique<SimControlClient>(dir.file("c.sock"));
        ASSERT_TRUE(control->connected());
    }
    // Sends the host's state and waits until the widget has applied its keys.
    void hostState(const std::string& primary, const std::string& pushToTalk) {
        // The wait matches only the push-to-talk log line, so the primary key counts as applied
        // once that line appears.
        widget->writeLine(stateLine("idle", primary, pushToTalk));
        waitForStderr("[AppDelegate] push-to-talk key set to " + pushToTalk);
    }
    void waitForStderr(const std::string& line) {
        // Polls the captured stderr up to 1000 times, 10 ms apart, so for at least about ten
        // seconds. On timeout the test fails with the whole stderr attached.
        for (int i = 0; i < 1000; ++i) {
            const auto lines = widget->stderrLines();
            if (std::find(lines.begin(), lines.end(), line) != lines.end()) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "no stderr line: " << line << "\n" << widget->stderrText();
    }
    json op(const json& request) { return control->request(request.dump()); }
    // Sends one key event through the control socket. characters is added only when non-empty, as
    // for the typed "a" below. The reply says whether the widget swallowed the key and which pid
    // received it.
    json key(const char* op, int keyCode, const std::string& characters = {}) {
        json request{{"op", op}, {"keyCode", keyCode}};
        if (!characters.empty()) {
            request["characters"] = characters;
        }
        return this->op(request);
    }
    std::string nextChannel() {
        const auto line = widget->nextStdoutLine(std::chrono::seconds(10));
        return line ? *line : "<none>";
    }
    // What the editor received, as (type, keyCode) pairs.
    std::vector<std::pair<std::string, int>> editorReceived() {
        // The pairs come in the order the world recorded them, and an event delivered to any pid
        // but the editor's fails the check inside the loop.
        std::vector<std::pair<std::string, int>> events;
        const json state = op({{"op", "state"}});
        for (const auto& e : state["state"]["keyboard"]["received"]) {
            EXPECT_EQ(e["pid"], kEditorPid);
            events.emplace_back(e["type"], e["keyCode"]);
        }
        return events;
    }
    void finish() {
        // Closing stdin ends the widget's input, and it must then exit with status 0.
        widget->closeStdin();
        EXPECT_EQ(widget->wait(), 0);
    }
};

// The reply for a key the widget took, which no pid received, and the reply for a key passed on to
// the editor.
const json kSwallowed = {{"ok", true}, {"swallowed", true}, {"receivedBy", nullptr}};
const json kToEditor = {{"ok", true}, {"swallowed", false}, {"receivedBy", kEditorPid}};

TEST_F(HotkeyEndToEnd, HoldingFnDictatesAndTheEditorNeverSeesIt) {
    start(true);
    hostState("Command+Shift", "Fn");
    // Press and release of the push-to-talk key give channels in this order: armed, then
    // start-recording, then stop-recording after the release.
    EXPECT_EQ(key("key-down", 63), kSwallowed);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:push-to-talk-armed"})");
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:start-recording","payload":{"nativeTrigger":"fn_key"}})");
    EXPECT_EQ(key("key-up", 63), kSwallowed);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:stop-recording"})");
    EXPECT_TRUE(editorReceived().empty());

    // A chord of the primary hotkey only watches: the editor sees it all.
    EXPECT_EQ(key("key-down", 55), kToEditor);
    EXPECT_EQ(key("key-down", 56), kToEditor);
    EXPECT_EQ(key("key-up", 56), kToEditor);
    EXPECT_EQ(key("key-up", 55), kToEditor);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:toggle-recording"})");
    EXPECT_EQ(editorReceived().size(), 4u);
    finish();
}

TEST_F(HotkeyEndToEnd, TypingWhileHoldingCancelsAndTheTypedKeyReachesTheEditor) {
    start(true);
    // An empty primary hotkey leaves only the push-to-talk key bound.
    hostState("", "RightOption");
    EXPECT_EQ(key("key-down", 61), kSwallowed);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:push-to-talk-armed"})");
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:start-recording","payload":{"nativeTrigger":"fn_key"}})");
    // A typed key during the hold is not swallowed. It reaches the editor and cancels the
    // recording.
    EXPECT_EQ(key("key-down", 0, "a"), kToEditor);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:cancel-recording"})");
    // The reply to this key-up is not checked. editorReceived below shows that it reached the
    // editor.
    key("key-up", 0);
    // The push-to-talk release is still swallowed, even though the recording was already
    // cancelled.
    EXPECT_EQ(key("key-up", 61), kSwallowed);
    EXPECT_EQ(editorReceived(), (std::vector<std::pair<std::string, int>>{{"keyDown", 0}, {"keyUp", 0}}));
    finish();
    // The four lines are request-state, armed, start-recording and cancel-recording, and none
    // comes from the release.
    EXPECT_EQ(widget->stdoutLines().size(), 4u); // the release sent nothing
}

TEST_F(HotkeyEndToEnd, WithoutTrustALostReleaseStillStopsTheDictation) {
    start(false);
    // With trust false the widget logs its fallback at start-up. The test waits for that line
    // before sending the host state and keys.
    waitForStderr("[PushToTalk] event tap unavailable, falling back to NSEvent monitors");
    hostState("", "Fn");
    EXPECT_EQ(key("key-down", 63), kToEditor); // the fallback only watches
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:push-to-talk-armed"})");
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:start-recording","payload":{"nativeTrigger":"fn_key"}})");
    // The release is reported as missed instead of being delivered as a key-up, and stop-recording
    // must still follow.
    EXPECT_EQ(op({{"op", "missed-release"}, {"keyCode", 63}})["ok"], true);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:stop-recording"})");
    // The watcher does not swallow, so the editor sees the push-to-talk key exactly once, as a
    // flagsChanged event.
    EXPECT_EQ(editorReceived(), (std::vector<std::pair<std::string, int>>{{"flagsChanged", 63}}));
    finish();
}

TEST_F(HotkeyEndToEnd, ATapTheSystemSwitchesOffIsBackOnForTheNextPress) {
    start(true);
    hostState("", "Fn");
    // The world switches off the widget's taps with reason timeout. The next press must still be
    // swallowed, so the tap has to be on again by then.
    EXPECT_EQ(op({{"op", "disable-taps"}, {"reason", "timeout"}})["disabled"], 1);
    EXPECT_EQ(key("key-down", 63), kSwallowed);
    EXPECT_EQ(nextChannel(), R"({"channel":"widget-bridge:push-to-talk-armed"})");
    EXPECT_EQ(key("key-up", 63), kSwallowed);
    EXPECT_TRUE(editorReceived().empty());
    finish();
}

} // namespace
