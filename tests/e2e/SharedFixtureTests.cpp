// One simulated desktop fixture serves every program: the widget and the
// speech helper both load it whole, and the final state one writes loads back
// into the other unchanged.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

using quenbry::test::ChildProcess;
using quenbry::test::TempDir;
using nlohmann::json;

namespace {

json readJson(const std::string& path) {
    std::ifstream in(path);
    return json::parse(in);
}

// Runs `program` on `fixture` until its input ends; returns its final state.
json runOnFixture(const std::string& program, const std::string& fixture, const std::string& out) {
    ChildProcess child(program, {{"QUENBRY_PLATFORM", "sim"}, {"QUENBRY_SIM_DESKTOP", fixture}, {"QUENBRY_SIM_DESKTOP_OUT", out}});
    child.closeStdin();
    EXPECT_EQ(child.wait(), 0) << child.stderrText();
    return readJson(out);
}

TEST(SharedFixture, LoadsInTheWidgetAndTheSpeechHelperAndRoundTripsThroughTheFinalState) {
    TempDir dir;
    const json fixture = json::parse(R"({
        "workspace": {"applications": [
            {"bundleId": "com.example.editor", "name": "Editor", "pid": 501, "frontmost": true},
            {"bundleId": "com.example.terminal", "name": "Terminal", "pid": 502}]},
        "files": {"/Applications/Editor.app/Contents/Resources/app.asar": "",
                  "/Applications/Editor.app/Contents/Frameworks": {"directory": true}},
        "speech": {"transcript": "shared fixture", "preferredLanguages": ["en-GB"]}})");
    std::ofstream(dir.path() + "/desktop.json") << fixture.dump();

    const json widgetState = runOnFixture(QUENBRY_WIDGET_PATH, dir.path() + "/desktop.json", dir.path() + "/widget-state.json");
    EXPECT_EQ(widgetState["workspace"]["applications"][0]["frontmost"], true);
    EXPECT_EQ(widgetState["workspace"]["applications"][1]["name"], "Terminal");
    EXPECT_EQ(widgetState["files"]["/Applications/Editor.app/Contents/Frameworks"], json::parse(R"({"directory": true})"));
    EXPECT_EQ(widgetState["speech"]["transcript"], "shared fixture");
    EXPECT_EQ(widgetState["speech"]["preferredLanguages"], json::parse(R"(["en-GB"])"));

    // The widget shows its panel and saves its position; a state loaded back
    // keeps the saved position, while windows belong to the program showing them.
    EXPECT_EQ(widgetState["windows"][0]["name"], "widget");
    EXPECT_EQ(widgetState["settings"]["quenbry.widget.screenID"], 1);
    const json speechState =
        runOnFixture(QUENBRY_SPEECH_PROGRAM, dir.path() + "/widget-state.json", dir.path() + "/speech-state.json");
    EXPECT_EQ(speechState["windows"], json::array());
    json withoutWindows = widgetState;
    withoutWindows["windows"] = json::array();
    EXPECT_EQ(speechState, withoutWindows);
}

} // namespace
