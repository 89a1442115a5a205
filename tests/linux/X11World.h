#pragma once

#include "ChildProcess.h"
#include "TempDir.h"
#include "Xvfb.h"
#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/MainLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::test {

// A private Xvfb, a real-clock main loop for the backends, and recorders:
// real X clients that report each character they receive.
class X11World : public ::testing::Test {
protected:
    TempDir dir;
    Xvfb xvfb{dir.file("xvfb.log")};
    runtime::RealClock clock;
    runtime::MainLoop loop{clock};

    void SetUp() override { ASSERT_TRUE(xvfb.ready()) << dir.read("xvfb.log"); }

    // Starts a recorder with WM_CLASS `className` (one that pastes on
    // Control+V with `pastes`); null when it does not come up.
    std::unique_ptr<ChildProcess> startRecorder(const std::string& className = "QuenbryKeyRecorder", bool pastes = false) {
        std::map<std::string, std::string> env{{"DISPLAY", xvfb.name()}, {"QUENBRY_RECORDER_CLASS", className}};
        if (pastes) {
            env["QUENBRY_RECORDER_PASTES"] = "1";
        }
        auto recorder = std::make_unique<ChildProcess>(QUENBRY_KEY_RECORDER, env);
        const auto line = recorder->nextStdoutLine(std::chrono::seconds(10));
        if (line != "ready") {
            ADD_FAILURE() << "recorder: " << line.value_or("(nothing)") << "\n" << recorder->stderrText();
            return nullptr;
        }
        return recorder;
    }

    // Runs the loop until `done` holds (checked after each task) or `limit`
    // of real time passes; true when it held.
    bool runUntil(const std::function<bool()>& done, runtime::Seconds limit = runtime::Seconds(10)) {
        bool timedOut = false;
        auto timeout = loop.after(limit, [&] { timedOut = true; });
        while (!done() && !timedOut) {
            loop.waitForPosted(runtime::Seconds(0.05));
            loop.runUntilIdle();
        }
        timeout->cancel();
        return done();
    }
};

// The characters a recorder reported, as "U+XXXX" lines; stops after
// `count` or when nothing more comes for a while.
inline std::vector<std::string> readCharacters(ChildProcess& recorder, std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count) {
        auto line = recorder.nextStdoutLine(std::chrono::seconds(5));
        if (!line) {
            break;
        }
        lines.push_back(*line);
    }
    return lines;
}

} // namespace quenbry::test
