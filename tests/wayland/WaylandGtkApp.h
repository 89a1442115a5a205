#pragma once

// A GTK 3 or GTK 4 application with the Wayland backend on the session's compositor
// (tests run inside scripts/wayland-session), and what a test reads of it.
#include "ChildProcess.h"
#include "quenbry/platform/Keyboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace quenbry::test {

class WaylandGtkApp {
public:
    // Starts the application and waits until its window has the focus.
    // Start it after a virtual keyboard exists: sway gives no window focus
    // while its seat has no keyboard.
    // `gtk` is "3" or "4".
    static std::unique_ptr<WaylandGtkApp> start(const std::string& gtk = "3") {
        if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
            ADD_FAILURE() << "run inside scripts/wayland-session";
            return nullptr;
        }
        std::unique_ptr<WaylandGtkApp> app(new WaylandGtkApp(gtk));
        const auto ready = app->process_.nextStdoutLine(std::chrono::seconds(20));
        if (ready != "ready") {
            ADD_FAILURE() << "the GTK application did not take the focus: " << app->process_.stderrText();
            return nullptr;
        }
        return app;
    }

    ~WaylandGtkApp() {
        process_.writeLine("quit");
        process_.wait();
    }

    std::string text() {
        process_.writeLine("text");
        const auto line = process_.nextStdoutLine(std::chrono::seconds(10));
        if (!line) {
            ADD_FAILURE() << "the application did not answer: " << process_.stderrText();
            return {};
        }
        return nlohmann::json::parse(*line).at("text").get<std::string>();
    }

    // The text once it equals `expected`, or what it holds after a while;
    // `sync` first waits for the compositor to have handled every key.
    std::string textOnceTyped(const std::string& expected, const std::function<bool()>& sync) {
        EXPECT_TRUE(sync());
        std::string current;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            current = text();
        } while (current != expected && std::chrono::steady_clock::now() < deadline);
        return current;
    }

    void clear() {
        process_.writeLine("clear");
        ASSERT_EQ(process_.nextStdoutLine(std::chrono::seconds(10)), "cleared");
    }

private:
    explicit WaylandGtkApp(const std::string& gtk)
        : process_("/usr/bin/python3", {}, std::vector<std::string>{QUENBRY_GTK_WAYLAND_APP, "--gtk", gtk}) {}
    ChildProcess process_;
};

// A key down and its key up.
inline void pressKey(platform::Keyboard& keyboard, std::uint16_t keyCode, std::uint64_t flags = 0) {
    platform::InputEvent down;
    down.type = platform::InputEventType::keyDown;
    down.keyCode = keyCode;
    down.flags = flags;
    keyboard.post(down);
    platform::InputEvent up = down;
    up.type = platform::InputEventType::keyUp;
    keyboard.post(up);
}

} // namespace quenbry::test
