// The widget program as its host runs it: a child with pipes on stdin, stdout
// and stderr, checked on the bytes it writes and on how it exits.
#include "ChildProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

using quenbry::test::ChildProcess;

namespace {

const std::map<std::string, std::string> kSimEnv = {{"QUENBRY_PLATFORM", "sim"}};

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string snapshotLine(const std::string& phase) {
    return nlohmann::json{{"channel", "widget-bridge:state-changed"},
                          {"payload",
                           {{"phase", phase},
                            {"hotkeyLabel", "Fn"},
                            {"audioLevel", 0},
                            {"audioSamples", nlohmann::json::array()},
                            {"hasTranscript", false},
                            {"toneOptions", nlohmann::json::array()},
                            {"activeToneId", ""},
                            {"toneLabel", ""},
                            {"isProcessing", false}}}}
               .dump() +
           "\n";
}

TEST(WidgetEndToEnd, StartsAsksForStateAndTerminatesWhenStdinCloses) {
    ChildProcess widget(QUENBRY_WIDGET_PATH, kSimEnv);
    widget.write(snapshotLine("idle"));
    EXPECT_EQ(widget.wait(), 0);
    EXPECT_EQ(widget.stdoutText(), "{\"channel\":\"widget-bridge:request-state\"}\n");
    EXPECT_EQ(widget.stderrLines(), (std::vector<std::string>{
                                        "[AppDelegate] launching",
                                        "[StdioBridge] bridge started",
                                        "[AppDelegate] ready",
                                        // The snapshot's overlay fields reach the panel.
                                        "[WidgetPanel] applyOverlayPatch: toast=nil pasteTextLen=nil pastePersist=nil "
                                        "actionLabel=nil actionSection=nil",
                                        "[WidgetPanel] applyOverlayPatch: no pasteText, falling through to toast logic",
                                        "[AppDelegate] bridge disconnected (parent exited), terminating",
                                        "[StdioBridge] bridge stopped",
                                        "[AppDelegate] terminated",
                                    }));
}

TEST(WidgetEndToEnd, LastLineWithoutLineFeedIsDroppedAndTheProgramStillExits) {
    ChildProcess widget(QUENBRY_WIDGET_PATH, kSimEnv);
    widget.write("{\"channel\":\"widget-bridge:recording-started\"}\n{\"channel\":\"widget-bridge:recording-stopped\"}");
    EXPECT_EQ(widget.wait(), 0);
    const auto err = widget.stderrLines();
    EXPECT_TRUE(hasLine(err, "[AppDelegate] recording started"));
    EXPECT_FALSE(hasLine(err, "[AppDelegate] recording stopped"));
    EXPECT_TRUE(hasLine(err, "[AppDelegate] terminated"));
}

TEST(WidgetEndToEnd, MalformedInputOfEveryShapeIsLoggedAndDropped) {
    ChildProcess widget(QUENBRY_WIDGET_PATH, kSimEnv);
    std::mt19937 rng(7);
    std::string binary(4096, '\xff');
    for (std::size_t i = 1; i < binary.size(); ++i) binary[i] = static_cast<char>(0x80 + rng() % 0x80);
    widget.write(binary + "\n");
    widget.write(std::string(100000, '[') + "\n");                         // deep JSON
    widget.write("{\"channel\":\"c\",\"payload\":" + std::string(2000, '[') + "1" + std::string(2000, ']') + "}\n");
    widget.write(std::string(17 << 20, ' ') + "\n");                        // past the line cap
    widget.write("{\"channel\":\"widget-bridge:state-changed\",\"payload\":{\"phase\":42}}\n");
    widget.write("{\"channel\":\"widget-bridge:error\",\"payload\":{\"message\":[1]}}\n");
    widget.write("{\"channel\":\"widget-bridge:what\"}\n");
    widget.write("\n\n{\"channel\":\"widget-bridge:recording-started\"}\r\n");
    EXPECT_EQ(widget.wait(), 0);
    const auto err = widget.stderrLines();
    EXPECT_TRUE(hasLine(err, "[StdioBridge] invalid JSON: <binary>"));
    EXPECT_TRUE(hasLine(err, "[StdioBridge] invalid JSON: " + std::string(200, '[')));
    EXPECT_TRUE(hasLine(err, "[StdioBridge] input line exceeds 16777216 bytes; discarding it up to the next line feed"));
    EXPECT_TRUE(hasLine(err, "[AppDelegate] failed to decode snapshot: \"phase\": expected string, found int"));
    EXPECT_TRUE(hasLine(err, "[AppDelegate] unhandled event: widget-bridge:what"));
    EXPECT_TRUE(hasLine(err, "[AppDelegate] recording started"));
    EXPECT_TRUE(hasLine(err, "[AppDelegate] terminated"));
    EXPECT_EQ(widget.stdoutLines(), (std::vector<std::string>{"{\"channel\":\"widget-bridge:request-state\"}"}));
}

TEST(WidgetEndToEnd, UnknownPlatformIsAClearErrorAndSimStateIsWrittenAtExit) {
    {
        ChildProcess widget(QUENBRY_WIDGET_PATH, {{"QUENBRY_PLATFORM", "amiga"}});
        EXPECT_EQ(widget.wait(), 1);
        EXPECT_NE(widget.stderrText().find("[AppDelegate] platform unavailable: "), std::string::npos);
        EXPECT_EQ(widget.stdoutText(), "");
    }
    const auto dir = std::filesystem::temp_directory_path() / ("widget-e2e-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto out = dir / "final.json";
    ChildProcess widget(QUENBRY_WIDGET_PATH, {{"QUENBRY_PLATFORM", "sim"}, {"QUENBRY_SIM_DESKTOP_OUT", out.string()}});
    EXPECT_EQ(widget.wait(), 0);
    std::ifstream in(out);
    ASSERT_TRUE(in) << "final state not written";
    const auto state = nlohmann::json::parse(in);
    EXPECT_TRUE(state.is_object());
    std::filesystem::remove_all(dir);
}

TEST(WidgetEndToEnd, ClosedStandardDescriptorsAtStartAreNotTakenByItsOwn) {
    // With stdin closed the widget's own descriptors must not become its
    // input: it reads an empty input and ends. With stdout or stderr closed
    // it runs and ends as usual.
    for (const int closed : {0, 1, 2}) {
        SCOPED_TRACE(closed);
        ChildProcess widget(QUENBRY_WIDGET_PATH, kSimEnv, {}, {closed});
        if (closed != 0) {
            widget.closeStdin();
        }
        const std::optional<int> status = widget.waitFor(std::chrono::seconds(30));
        if (!status) {
            kill(widget.pid(), SIGKILL);
            widget.wait();
        }
        EXPECT_EQ(status, 0) << widget.stderrText();
    }
}

} // namespace
