// The widget program's panel on a simulated desktop, driven by the host's
// state messages and checked in the windows and settings the world reports.
#include "ChildProcess.h"
#include "SimControlClient.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

using nlohmann::json;
using quenbry::test::ChildProcess;
using quenbry::test::SimControlClient;
using quenbry::test::TempDir;

namespace {

// Builds the host's state-changed message as a JSON object. visibility selects how the panel shows
// (always_visible, active_only or edge_peek), and placement selects the edge, right by default.
json stateMessage(const std::string& phase, const std::string& visibility, const std::string& placement = "right") {
    return json{{"channel", "widget-bridge:state-changed"},
                {"payload",
                 {{"phase", phase},
                  {"hotkeyLabel", "Fn"},
                  {"widgetVisibilityMode", visibility},
                  {"widgetPlacement", placement},
                  {"audioLevel", 0},
                  {"audioSamples", json::array()},
                  {"hasTranscript", false},
                  {"toneOptions", json::array()},
                  {"activeToneId", ""},
                  {"toneLabel", ""},
                  {"isProcessing", false}}}};
}

// Builds a recording patch of 64 samples. They rise in steps of loudness/8 from 0 and repeat every
// 8, so loudness 0.6 gives 0.3 at i = 4 and again at i = 12.
json recordingPatch(double loudness, bool connecting) {
    json samples = json::array();
    for (int i = 0; i < 64; ++i) {
        samples.push_back(loudness * ((i % 8) / 8.0));
    }
    return json{{"channel", "widget-bridge:recording-patch"},
                {"payload", {{"audioLevel", loudness}, {"audioSamples", samples}, {"hasTranscript", false}, {"isConnecting", connecting}}}};
}

struct PanelEndToEnd : ::testing::Test {
    TempDir dir;
    std::unique_ptr<ChildProcess> widget;
    std::unique_ptr<SimControlClient> control;

    // Writes the fixture and starts the widget with the simulated desktop, an output path for its
    // final state and a control socket. The state request must be the first stdout line, and the
    // socket is connected only after it.
    void start(const json& fixture) {
        std::ofstream(dir.file("desktop.json")) << fixture;
        widget = std::make_unique<ChildProcess>(QUENBRY_WIDGET_PATH,
                                                std::map<std::string, std::string>{{"QUENBRY_PLATFORM", "sim"},
                                                                                   {"QUENBRY_SIM_DESKTOP", dir.file("desktop.json")},
                                                                                   {"QUENBRY_SIM_DESKTOP_OUT", dir.file("final.json")},
                                                                                   {"QUENBRY_SIM_CONTROL", dir.file("c.sock")}});
        ASSERT_EQ(widget->nextStdoutLine(), R"({"channel":"widget-bridge:request-state"})");
        control = std::make_unique<SimControlClient>(dir.file("c.sock"));
        ASSERT_TRUE(control->connected());
    }
    void send(const json& message) { widget->writeLine(message.dump()); }
    // Waits for the n-th occurrence of a log line (the program's own pace).
    void waitForStderr(const std::string& line, int occurrence = 1) {
        for (int i = 0; i < 1000; ++i) {
            const auto lines = widget->stderrLines();
            if (std::count(lines.begin(), lines.end(), line) >= occurrence) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "no stderr line: " << line << "\n" << widget->stderrText();
    }
    // Asks the world for all windows and returns the first one with this name, or JSON null when
    // there is none.
    json window(const std::string& name) {
        const json reply = control->request(R"({"op":"windows"})");
        for (const auto& w : reply["windows"]) {
            if (w["name"] == name) {
                return w;
            }
        }
        return nullptr;
    }
    // Polls the windows report until the window's member has the value (the
    // widget applies the host's messages at its own pace).
    json waitForWindow(const std::string& name, const std::string& member, const json& value) {
        // w keeps the last report, so the failure message shows how the window looked when the
        // polling stopped.
        json w;
        for (int i = 0; i < 1000; ++i) {
            w = window(name);
            // is_object skips the null from window() before member is read.
            if (w.is_object() && w[member] == value) {
                return w;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << name << "." << member << " never became " << value.dump() << ": " << w.dump();
        return w;
    }
    // Closing stdin ends the widget. The final state is then read from final.json, the path given
    // to it as QUENBRY_SIM_DESKTOP_OUT.
    json finish() {
        widget->closeStdin();
        EXPECT_EQ(widget->wait(), 0);
        std::ifstream in(dir.file("final.json"));
        return json::parse(in);
    }
};

// One 1440 by 900 display whose visible frame is 875 high, with the pointer away from the widget.
// The saved origin is (700, 300) on screen 1, and the editor is the frontmost application.
const json kDesktop = {
    {"workspace", {{"applications", {{{"bundleId", "com.example.editor"}, {"pid", 4242}, {"frontmost", true}}}}}},
    {"screens",
     {{"displays", {{{"frame", {0, 0, 1440, 900}}, {"visibleFrame", {0, 0, 1440, 875}}, {"displayId", 1}}}},
      {"pointer", {100, 100}}}},
    {"settings", {{"quenbry.widget.originX", 700.0}, {"quenbry.widget.screenID", 1}, {"quenbry.widget.originY", 300.0}}}};

TEST_F(PanelEndToEnd, HostStateMovesTheWidgetThroughIdleAndRecordingWithoutTakingFocus) {
    start(kDesktop);
    send(stateMessage("idle", "always_visible"));
    json w = window("widget");
    ASSERT_TRUE(w.is_object()) << control->request(R"({"op":"windows"})").dump();
    // The idle pill sits at the saved origin with a size of 34 by 48.
    EXPECT_EQ(w["frame"], json::parse("[700.0, 300.0, 34.0, 48.0]"));
    EXPECT_EQ(w["visible"], true);
    // The panel shows without becoming the key window.
    EXPECT_EQ(w["key"], false);
    EXPECT_EQ(w["level"], 25);

    send(stateMessage("recording", "always_visible"));
    waitForStderr("[WidgetPanel] transitioned to recording");
    for (double loudness : {0.2, 0.6, 0.9}) {
        send(recordingPatch(loudness, false));
    }
    // A click on the pill asks the host to stop; the editor stays in front.
    const json click = control->request(R"({"op":"click","x":717,"y":324})");
    EXPECT_EQ(click["window"], "widget");
    EXPECT_EQ(widget->nextStdoutLine(std::chrono::seconds(10)), R"({"channel":"widget-bridge:stop-recording"})");
    send(stateMessage("idle", "always_visible"));
    waitForStderr("[WidgetPanel] transitioned to idle");
    // After returning to idle, the frame is the same as before the recording.
    EXPECT_EQ(window("widget")["frame"], json::parse("[700.0, 300.0, 34.0, 48.0]"));

    // Only while recording in active-only mode.
    send(stateMessage("idle", "active_only"));
    // In active_only mode an idle widget is hidden, and recording shows it again.
    waitForWindow("widget", "visible", false);
    send(stateMessage("recording", "active_only"));
    waitForStderr("[WidgetPanel] transitioned to recording", 2);
    EXPECT_EQ(window("widget")["visible"], true);
    send(stateMessage("idle", "edge_peek"));
    waitForStderr("[WidgetPanel] transitioned to idle", 2);

    const json state = finish();
    json finalWidget;
    for (const auto& entry : state["windows"]) {
        if (entry["name"] == "widget") {
            finalWidget = entry;
        }
        // Every window in the final state must be non-key, not only the widget.
        EXPECT_EQ(entry["key"], false) << entry.dump();
    }
    // Tucked into the right edge at the same height, 4 points showing.
    EXPECT_EQ(finalWidget["frame"], json::parse("[1436.0, 300.0, 34.0, 48.0]"));
    EXPECT_EQ(finalWidget["visible"], true);
    EXPECT_EQ(state["settings"]["quenbry.widget.originX"], 1406.0);
    EXPECT_EQ(state["settings"]["quenbry.widget.originY"], 300.0);
    // The editor is still frontmost, so no step took focus from it.
    EXPECT_EQ(state["workspace"]["applications"][0]["frontmost"], true);
}

TEST_F(PanelEndToEnd, DraggingAnEdgePeekWidgetToTheOtherEdgeTellsTheHost) {
    start(kDesktop);
    send(stateMessage("idle", "edge_peek"));
    // Waits for the tucked frame before hovering, since the widget applies the host's state at its
    // own pace.
    waitForWindow("widget", "frame", json::parse("[1436.0, 300.0, 34.0, 48.0]"));
    // Reveal by hovering the strip, then drag to the left half and drop.
    control->request(R"({"op":"move-pointer","x":1438,"y":324})");
    waitForWindow("widget", "frame", json::parse("[1406.0, 300.0, 34.0, 48.0]"));
    // The press at 1420 is inside the revealed frame, 1406..1440. The drop at x = 300 is in the
    // left half of the 1440-wide display, so the host is told the placement is left.
    control->request(R"({"op":"mouse-down","x":1420,"y":324})");
    control->request(R"({"op":"move-pointer","x":900,"y":324})");
    control->request(R"({"op":"move-pointer","x":300,"y":324})");
    control->request(R"({"op":"mouse-up","x":300,"y":324})");
    EXPECT_EQ(widget->nextStdoutLine(std::chrono::seconds(10)),
              R"({"channel":"widget-bridge:placement-changed","payload":{"placement":"left"}})");
    const json state = finish();
    // After the drop, the saved origin is the display's left edge, 0.
    EXPECT_EQ(state["settings"]["quenbry.widget.originX"], 0.0);
}

} // namespace
