/*
 * Builds an AppDelegate for tests whose panel, tour overlay, media pause, audio capture and
 * selection assistant are lenient mocks. Its bridge reads from and writes to in-memory pipes on a
 * manual clock and main loop. Ownership of each mock passes to the delegate's components, while
 * the fixture keeps a reference or raw pointer for setting expectations. Messages are injected by
 * encoding JSON and decoding it with the real bridge decoder, and sent() flushes the bridge to
 * read what the widget wrote back.
 */
#pragma once

#include "App/AppDelegate.h"
#include "TestSupport.h"
#include "WidgetMocks.h"

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quenbry::test {

using ::testing::NiceMock;
using ::testing::Return;

// An AppDelegate wired to mock components and to a bridge on pipes.
struct AppFixture : ::testing::Test {
    // The manual clock drives the main loop and the platform, so timed work runs only when a test
    // advances it.
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::Platform platform{clock, loop};
    // Set by the panel factory to whatever platform the delegate hands it; null until the factory
    // runs.
    platform::Platform* panelPlatform = nullptr; // what the panel factory was given
    // The bridge reads incoming lines from input and writes outgoing lines to output.
    Pipe input;
    Pipe output;
    LogCapture logs;

    // panelOwned is declared before panel, so the reference binds to a live object. The reference
    // keeps pointing at the same mock after the factory moves the unique_ptr away.
    std::unique_ptr<NiceMock<MockPanel>> panelOwned = std::make_unique<NiceMock<MockPanel>>();
    NiceMock<MockPanel>& panel = *panelOwned;
    // Raw pointers stay usable for expectations after reset() below hands ownership to the
    // components.
    NiceMock<MockTourHighlight>* tour = new NiceMock<MockTourHighlight>();
    NiceMock<MockMediaPause>* media = new NiceMock<MockMediaPause>();
    NiceMock<MockAudioCapture>* capture = new NiceMock<MockAudioCapture>();
    NiceMock<MockSelectionAssistant>* assistant = new NiceMock<MockSelectionAssistant>();
    std::shared_ptr<AppDelegate> app;

    AppFixture() {
        AppDelegate::Components c;
        // The factory gives up the fixture's panel, so it can produce a panel only once.
        c.makePanel = [this](platform::Platform& given) {
            panelPlatform = &given;
            return std::unique_ptr<WidgetPanel>(std::move(panelOwned));
        };
        c.tourHighlight.reset(tour);
        c.mediaPause.reset(media);
        c.audioCapture.reset(capture);
        c.selectionAssistant.reset(assistant);
        // The log sink routes delegate output into logs, so tests can count lines and match them
        // by prefix.
        app = std::make_shared<AppDelegate>(platform, logs.fn(), std::move(c), StdioBridge::Io{input.read, output.write});
        // These defaults answer panel queries for any test that does not override them: idle,
        // right placement, always visible.
        ON_CALL(panel, currentPhase()).WillByDefault(Return(BridgePhase::idle));
        ON_CALL(panel, placement()).WillByDefault(Return(WidgetPlacement::right));
        ON_CALL(panel, visibilityMode()).WillByDefault(Return(WidgetVisibilityMode::alwaysVisible));
    }

    void launch() { app->applicationDidFinishLaunching(); }

    // Lines the widget wrote to the host since the last call.
    std::vector<std::string> sent() {
        // Flushing first makes buffered writes visible before the pipe is read.
        app->bridge()->flush();
        return output.readAvailableLines();
    }

    // Dumping and re-decoding sends test JSON through the real message decoder; a message that
    // fails to decode stops the test with the decoder's error.
    void deliver(const nlohmann::json& message) {
        std::string error;
        auto decoded = decodeBridgeMessage(message.dump(), error);
        ASSERT_TRUE(decoded) << error;
        app->bridgeDidReceive(*app->bridge(), *decoded);
    }
    void deliverChannel(const std::string& channel) { deliver(nlohmann::json{{"channel", channel}}); }

    // The base payload is a complete idle snapshot. update() replaces or adds top-level keys from
    // overrides, so removing a key needs an edit after the call.
    static nlohmann::json snapshot(nlohmann::json overrides = nlohmann::json::object()) {
        nlohmann::json p = {{"phase", "idle"},        {"hotkeyLabel", "Fn"},     {"audioLevel", 0.2},
                            {"audioSamples", {0.1, 0.2}}, {"hasTranscript", false}, {"toneOptions", nlohmann::json::array()},
                            {"activeToneId", "  casual "}, {"toneLabel", "Casual"}, {"isProcessing", false}};
        p.update(overrides);
        return {{"channel", "widget-bridge:state-changed"}, {"payload", p}};
    }
};

} // namespace quenbry::test
