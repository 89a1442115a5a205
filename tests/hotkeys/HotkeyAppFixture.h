/*
 * Launches a real AppDelegate against the simulated keyboard, accessibility and workspace from
 * KeyboardWorld, with its bridge reading and writing through pipes. Tests press, release or tap
 * keys, feed the host's state with `hostState`, and call `sent` to collect the channels the app
 * wrote since the last call. The constructor wires the platform before the delegate is made and
 * drains the opening state request, and the destructor terminates the app.
 */
#pragma once

#include "App/AppDelegate.h"
#include "App/InactiveComponents.h"
#include "KeyboardWorld.h"

#include <nlohmann/json.hpp>

namespace quenbry::test {

// A launched AppDelegate on the simulated keyboard, its bridge on pipes.
struct HotkeyAppFixture : KeyboardWorld {
    // Declared before `app`, so it is built first and is ready when the constructor passes it to
    // the delegate.
    platform::Platform platform{clock, loop};
    Pipe input;
    Pipe output;
    std::shared_ptr<widget::AppDelegate> app;

    explicit HotkeyAppFixture(bool trusted = true) {
        // Trust is set before launch, so the app sees the chosen trust state from the start.
        accessibility.setTrusted(trusted);
        platform.keyboard = &keyboard;
        platform.accessibility = &accessibility;
        platform.workspace = &desktop.workspace();
        app = std::make_shared<widget::AppDelegate>(platform, logs.fn(), widget::inactiveComponents(),
                                                    widget::StdioBridge::Io{input.read, output.write});
        app->applicationDidFinishLaunching();
        // Draining this first message means a test's first `sent()` shows only what its own
        // actions caused.
        sent(); // the state request
    }
    ~HotkeyAppFixture() override { app->terminate(); }

    // Channels (without "widget-bridge:") sent since the last call, with the
    // payload after a space when there is one.
    std::vector<std::string> sent() {
        // Running the loop and flushing the bridge first makes sure queued messages have reached
        // the pipe before it is read.
        loop.runUntilIdle();
        app->bridge()->flush();
        std::vector<std::string> channels;
        for (const std::string& line : output.readAvailableLines()) {
            const auto message = nlohmann::json::parse(line);
            // The prefix is removed by length, which relies on each channel starting with
            // "widget-bridge:".
            std::string channel = message["channel"].get<std::string>().substr(std::string("widget-bridge:").size());
            if (message.contains("payload")) {
                channel += " " + message["payload"].dump();
            }
            channels.push_back(channel);
        }
        return channels;
    }

    // The host's snapshot with this phase and these hotkeys.
    void hostState(const std::string& phase, const std::string& primary, const std::string& pushToTalk,
                   bool suspended = false) {
        // Every field the state message carries is filled, but only the phase, the two hotkeys and
        // the suspended flag vary. The rest are fixed idle values.
        const nlohmann::json payload = {{"phase", phase},          {"hotkeyLabel", "Fn"},
                                        {"audioLevel", 0},         {"audioSamples", nlohmann::json::array()},
                                        {"hasTranscript", false},  {"toneOptions", nlohmann::json::array()},
                                        {"activeToneId", ""},      {"toneLabel", ""},
                                        {"isProcessing", false},   {"primaryHotKey", primary},
                                        {"pushToTalkHotKey", pushToTalk}, {"pushToTalkSuspended", suspended}};
        std::string error;
        auto message = widget::decodeBridgeMessage(
            nlohmann::json{{"channel", "widget-bridge:state-changed"}, {"payload", payload}}.dump(), error);
        // The message is built through the same decoder the bridge uses, so a payload the app
        // would reject fails here first.
        ASSERT_TRUE(message) << error;
        app->bridgeDidReceive(*app->bridge(), *message);
    }

    void press(std::uint16_t keyCode, std::string characters = {}) { keyboard.keyDown(keyCode, std::move(characters)); }
    void release(std::uint16_t keyCode) { keyboard.keyUp(keyCode); }
    // Holds the key for `held` on the simulated clock between the down and the up.
    void tap(std::uint16_t keyCode, double held) {
        press(keyCode);
        advance(held);
        release(keyCode);
    }
};

} // namespace quenbry::test
