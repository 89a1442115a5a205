#pragma once

#include "quenbry/platform/sim/SimSpeechRecognition.h"
#include "SpeechBridge.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace quenbry::speech::testing {

using platform::sim::SpeechScript;

// A bridge on the scripted recogniser and the manual clock, with its output
// captured line by line.
class SpeechBridgeTest : public ::testing::Test {
protected:
    SpeechBridgeTest() { makeBridge(); }

    // Rebuilds the bridge after a change of script that matters at start-up.
    void makeBridge() {
        bridge.reset();
        bridge = SpeechBridge::create(speech, loop, out, err, [this](int status) { exitStatus = status; });
    }

    // One input line, then everything it caused on the main loop.
    void line(std::string_view text) {
        bridge->receiveLine(text);
        loop.runUntilIdle();
    }

    void command(const std::string& type) { line(R"({"type":")" + type + R"("})"); }

    // The lines written since the last call.
    std::vector<std::string> output() {
        bridge->drainOutput();
        std::vector<std::string> lines;
        std::istringstream in(out.str());
        for (std::string l; std::getline(in, l);) {
            lines.push_back(l);
        }
        out.str("");
        return lines;
    }

    // Opens a session and returns its task, output consumed.
    std::shared_ptr<platform::sim::SimSpeechTask> openSession() {
        command("start-stream");
        EXPECT_EQ(output(), std::vector<std::string>{R"({"type":"ready"})"});
        return speech.lastTask();
    }

    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimSpeechRecognition speech;
    std::ostringstream out;
    std::ostringstream err;
    std::optional<int> exitStatus;
    std::shared_ptr<SpeechBridge> bridge;
};

using Lines = std::vector<std::string>;

} // namespace quenbry::speech::testing
