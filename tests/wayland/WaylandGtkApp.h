#pragma once

// A GTK 3 or GTK 4 application on the session's compositor, with GDK's
// Wayland backend or on Xwayland (tests run inside scripts/wayland-session,
// which CTest starts with Xwayland), and what a test reads of it.
#include "ChildProcess.h"
#include "quenbry/platform/Keyboard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quenbry::test {

// A kind of text field the tests run against.
struct GtkClient {
    std::string name; // for test names
    std::string gtk;  // "3" or "4"
    bool xwayland = false;
};

// GTK 3 and GTK 4 on Wayland, GTK 3 on Xwayland.
inline std::vector<GtkClient> gtkClients() { return {{"Gtk3", "3"}, {"Gtk4", "4"}, {"Gtk3Xwayland", "3", true}}; }

inline std::string gtkClientName(const ::testing::TestParamInfo<GtkClient>& info) { return info.param.name; }

class WaylandGtkApp {
public:
    // The program name GTK gives the application unless told otherwise.
    static constexpr const char* kProgramName = "quenbry-wayland-notes";

    // Starts the application and waits until its window has the focus.
    // Start it after a virtual keyboard exists: sway gives no window focus
    // while its seat has no keyboard. `options` as gtk_wayland_text_app.py
    // takes them (--name, --text).
    static std::unique_ptr<WaylandGtkApp> start(const GtkClient& client, const std::vector<std::string>& options = {}) {
        if (std::getenv("WAYLAND_DISPLAY") == nullptr) {
            ADD_FAILURE() << "run inside scripts/wayland-session";
            return nullptr;
        }
        if (client.xwayland && std::getenv("DISPLAY") == nullptr) {
            ADD_FAILURE() << "run inside QUENBRY_WAYLAND_XWAYLAND=1 scripts/wayland-session";
            return nullptr;
        }
        std::vector<std::string> arguments{QUENBRY_GTK_WAYLAND_APP, "--gtk", client.gtk};
        if (client.xwayland) {
            arguments.emplace_back("--x11");
        }
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::unique_ptr<WaylandGtkApp> app(new WaylandGtkApp(arguments));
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

    int pid() const { return process_.pid(); }

    void clear() {
        process_.writeLine("clear");
        ASSERT_EQ(process_.nextStdoutLine(std::chrono::seconds(10)), "cleared");
    }

private:
    explicit WaylandGtkApp(const std::vector<std::string>& arguments) : process_("/usr/bin/python3", {}, arguments) {}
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
