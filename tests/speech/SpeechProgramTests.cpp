// The built QuenbrySpeech program over its pipes: a spoken phrase through
// pocketsphinx, locales, and the end of input.
#include "ChildProcess.h"
#include "TempDir.h"
#include "SpokenAudio.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace quenbry::speech::testing {
namespace {

using quenbry::test::ChildProcess;
using quenbry::test::TempDir;

using nlohmann::json;

// The helper keeps what it learns of the voice under XDG_CACHE_HOME: each test
// gets a cache of its own, so tests neither share it nor touch the user's.
std::map<std::string, std::string> environment(const std::string& platform, const std::string& lang) {
    // One directory for the whole test program, shared through this static. Each test gets a
    // subdirectory named after itself. The other locale variables are set empty because
    // ChildProcess otherwise inherits the test's own values, which would override LANG.
    static TempDir cache;
    return {{"QUENBRY_PLATFORM", platform}, {"LANG", lang}, {"LANGUAGE", ""}, {"LC_ALL", ""}, {"LC_MESSAGES", ""},
            {"XDG_CACHE_HOME", cache.path() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name()}};
}

// A missing line records a failure and returns null, which ends loops that stop on null. Parsing
// without exceptions turns a malformed line into a failed comparison instead of aborting the test.
json nextEvent(ChildProcess& child) {
    auto line = child.nextStdoutLine();
    if (!line) {
        ADD_FAILURE() << "no output line";
        return json();
    }
    return json::parse(*line, nullptr, false);
}

// Streams the samples as the host does: 100 ms chunks at the pace of speech,
// so that the decoder is caught up when the stop comes (its final result has
// 1.5 s to arrive).
void streamAudio(ChildProcess& child, const std::vector<float>& samples) {
    // 1600 samples at 16 kHz is 100 ms, and sleeping before each chunk keeps the stream at real
    // time. For example, 40100 samples make 26 chunks, the last holding 100 samples.
    constexpr std::size_t kChunk = 1600;
    for (std::size_t i = 0; i < samples.size(); i += kChunk) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::size_t n = std::min(kChunk, samples.size() - i);
        // The floats are sent as their in-memory bytes, 4 per sample, encoded as base64.
        child.writeLine(R"({"type":"append-audio","audioBase64":")" + encodeBase64(&samples[i], n * sizeof(float)) +
                        "\"}");
    }
}

// Splits on any whitespace, so repeated spaces produce no empty words.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

TEST(SpeechProgram, TranscribesASpokenPhraseWithInterimAndFinalText) {
    TempDir dir;
    const auto samples = spokenAudio(dir.path(), "please open the door");
    // 16000 samples is one second. spokenAudio returns an empty vector when either tool fails.
    ASSERT_GT(samples.size(), 16000u) << "flite or sox failed";
    const auto env = environment("linux", "en_US.UTF-8");
    const std::string keptMean = env.at("XDG_CACHE_HOME") + "/quenbry/pocketsphinx-cepstral-mean";
    ChildProcess child(QUENBRY_SPEECH_PROGRAM, env);

    child.writeLine(R"({"type":"check-permission"})");
    EXPECT_EQ(nextEvent(child), json::parse(R"({"type":"permission-status","message":"granted"})"));
    child.writeLine(R"({"type":"start-stream"})");
    EXPECT_EQ(nextEvent(child), json::parse(R"({"type":"ready"})"));
    streamAudio(child, samples);
    child.writeLine(R"({"type":"stop-stream"})");

    std::vector<json> updates;
    json stopped;
    // Every event before "stopped" must be an update. A missing line ends the loop with stopped
    // still null, which the later assertion catches.
    for (json event = nextEvent(child); !event.is_null(); event = nextEvent(child)) {
        if (event["type"] == "stopped") {
            stopped = event;
            break;
        }
        ASSERT_EQ(event["type"], "update") << event.dump();
        updates.push_back(event);
    }
    // At least one interim update and the final one are required.
    ASSERT_GE(updates.size(), 2u);
    const json& final = updates.back();
    EXPECT_EQ(final["interim"], "");
    EXPECT_EQ(final["final"], final["combined"]);
    // The last update is excluded. An earlier one must carry only interim text, with combined
    // equal to it and final still empty.
    EXPECT_TRUE(std::any_of(updates.begin(), updates.end() - 1, [](const json& u) {
        return u["final"] == "" && u["interim"] == u["combined"] && u["interim"] != "";
    })) << "no interim update";
    ASSERT_TRUE(stopped.is_object());
    EXPECT_EQ(stopped["text"], final["final"]);

    const auto heard = words(stopped["text"].get<std::string>());
    // Counts the three content words and leaves "the" out, so two recognition slips still pass.
    const auto count = std::count_if(heard.begin(), heard.end(), [](const std::string& w) {
        return w == "please" || w == "open" || w == "door";
    });
    EXPECT_GE(count, 2) << "heard: " << stopped["text"];

    child.closeStdin();
    // Closing stdin ends the output before the exit. The kept file must already exist by then, and
    // it is checked before wait.
    EXPECT_EQ(child.nextStdoutLine(), std::nullopt);
    // What the session taught the decoder is kept for the next process.
    EXPECT_TRUE(std::filesystem::is_regular_file(keptMean)) << keptMean;
    EXPECT_EQ(child.wait(), 0);
}

TEST(SpeechProgram, AForeignKeptMeanIsIgnoredWithALogLine) {
    auto env = environment("linux", "en_US.UTF-8");
    const std::string keptMean = env.at("XDG_CACHE_HOME") + "/quenbry/pocketsphinx-cepstral-mean";
    std::filesystem::create_directories(std::filesystem::path(keptMean).parent_path());
    // The content is not in the helper's own format, so the program must say so on stderr and
    // start from the model's values instead.
    std::ofstream(keptMean) << "not what the helper writes\n";
    ChildProcess child(QUENBRY_SPEECH_PROGRAM, env);
    child.writeLine(R"({"type":"start-stream"})");
    EXPECT_EQ(nextEvent(child), json::parse(R"({"type":"ready"})"));
    child.closeStdin();
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.stderrText(), "[pocketsphinx] ignoring " + keptMean +
                                      " (not a cepstral mean file); starting from the model's cepstral mean\n");
}

// LANGUAGE puts French before English, so the first preferred language decides and no recogniser
// is available. Audio after the error produces no event, and stop-stream still answers with empty
// text.
TEST(SpeechProgram, OtherLanguagesHaveNoRecognizer) {
    // Nothing set is the real recogniser too (the simulated one answers in any
    // language), with or without a display.
    for (const char* platform : {"linux", ""}) {
        SCOPED_TRACE(platform);
        auto env = environment(platform, "en_US.UTF-8");
        env["LANGUAGE"] = "fr_FR:en";
        env["DISPLAY"] = "";
        env["WAYLAND_DISPLAY"] = "";
        ChildProcess child(QUENBRY_SPEECH_PROGRAM, env);
        child.writeLine(R"({"type":"start-stream"})");
        EXPECT_EQ(nextEvent(child),
                  json::parse(R"({"type":"error","message":"Apple Speech is unavailable for the current locale."})"));
        child.writeLine(R"({"type":"append-audio","audioBase64":"AAAAAA=="})");
        child.writeLine(R"({"type":"stop-stream"})");
        EXPECT_EQ(nextEvent(child), json::parse(R"({"type":"stopped","text":""})"));
        child.closeStdin();
        EXPECT_EQ(child.nextStdoutLine(), std::nullopt);
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST(SpeechProgram, EndOfInputCancelsTheOpenSessionAndExitsWithZero) {
    for (const char* platform : {"sim", "linux"}) {
        SCOPED_TRACE(platform);
        // With C.UTF-8 there is no preferred language, yet both platforms start a session. Closing
        // stdin while it is open must end the output with "cancelled" and leave stderr empty.
        ChildProcess child(QUENBRY_SPEECH_PROGRAM, environment(platform, "C.UTF-8"));
        child.writeLine(R"({"type":"start-stream"})");
        EXPECT_EQ(nextEvent(child), json::parse(R"({"type":"ready"})"));
        child.closeStdin();
        std::string last;
        while (auto line = child.nextStdoutLine()) {
            last = *line;
        }
        EXPECT_EQ(last, R"({"type":"cancelled"})");
        EXPECT_EQ(child.wait(), 0);
        EXPECT_EQ(child.stderrText(), "");
    }
}

// The fixture file is shared with other desktop sections. Authorization 2 makes permission read
// "restricted". Sections the speech program does not use must come back unchanged in the state
// file it writes on exit.
TEST(SpeechProgram, ReadsTheSharedDesktopFixtureAndWritesItsFinalState) {
    TempDir dir;
    const json fixture = json::parse(R"({
        "workspace": {"applications": [{"bundleId": "com.example.editor", "pid": 501, "frontmost": true}]},
        "files": {"/Applications/Editor.app/Contents/Info.plist": "plist"},
        "speech": {"authorization": 2}})");
    std::ofstream(dir.path() + "/desktop.json") << fixture.dump();
    auto env = environment("sim", "en_US.UTF-8");
    env["QUENBRY_SIM_DESKTOP"] = dir.path() + "/desktop.json";
    env["QUENBRY_SIM_DESKTOP_OUT"] = dir.path() + "/state.json";
    ChildProcess child(QUENBRY_SPEECH_PROGRAM, env);
    // Both commands are written before either answer is read, and the answers must come back in
    // command order.
    child.writeLine(R"({"type":"check-permission"})");
    child.writeLine(R"({"type":"start-stream"})");
    EXPECT_EQ(nextEvent(child), json::parse(R"({"type":"permission-status","message":"restricted"})"));
    EXPECT_EQ(nextEvent(child),
              json::parse(R"({"type":"error","message":"Speech recognition is restricted on this Mac."})"));
    child.closeStdin();
    EXPECT_EQ(child.wait(), 0);

    std::ifstream in(dir.path() + "/state.json");
    const json state = json::parse(in);
    EXPECT_EQ(state["speech"]["authorization"], 2);
    EXPECT_EQ(state["workspace"]["applications"][0]["bundleId"], "com.example.editor");
    EXPECT_EQ(state["files"]["/Applications/Editor.app/Contents/Info.plist"], "plist");
}

TEST(SpeechProgram, ABadFixtureStopsTheProgramNamingTheValue) {
    TempDir dir;
    std::ofstream(dir.path() + "/desktop.json") << R"({"speech":{"authorization":"yes"}})";
    auto env = environment("sim", "en_US.UTF-8");
    env["QUENBRY_SIM_DESKTOP"] = dir.path() + "/desktop.json";
    ChildProcess child(QUENBRY_SPEECH_PROGRAM, env);
    child.closeStdin();
    // A fixture rejected at startup ends the program with status 2 before any command is read.
    // stderr carries the same path-named message that the scripted facility's own test expects.
    EXPECT_EQ(child.wait(), 2);
    EXPECT_NE(child.stderrText().find("/speech/authorization: expected an integer, got string"), std::string::npos)
        << child.stderrText();
}

} // namespace
} // namespace quenbry::speech::testing
