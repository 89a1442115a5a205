#pragma once

#include "AccessibilityWaits.h"
#include "ChildProcess.h"
#include "TempDir.h"
#include "Xvfb.h"
#include "quenbry/platform/Accessibility.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace quenbry::test {

// A private desktop for accessibility tests: an Xvfb, a D-Bus session bus of
// its own (the accessibility bus and registry start from it on demand) and,
// per test, the GTK application of tests/linux/gtk. The accessibility client
// library finds its bus through the environment once per process, so the
// display and the buses are the process's, shared by its tests; DISPLAY,
// DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR point at them.
class AtspiWorld : public ::testing::Test {
protected:
    struct Session {
        TempDir dir;
        Xvfb xvfb{dir.file("xvfb.log"), "1024x768x24"};
        std::unique_ptr<ChildProcess> bus;
        std::string failure; // empty when the session is up

        Session() {
            if (!xvfb.ready()) {
                failure = "Xvfb: " + dir.read("xvfb.log");
                return;
            }
            // The bus starts the accessibility bus with its own environment:
            // this display, and a runtime directory of this session for the
            // accessibility bus's socket (else tests running side by side
            // would share one under $HOME).
            const std::string runtimeDir = dir.file("run");
            ::mkdir(runtimeDir.c_str(), 0700);
            ::setenv("DISPLAY", xvfb.name().c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
            ::unsetenv("AT_SPI_BUS_ADDRESS");
            const std::string socket = dir.file("bus");
            const std::string address = "unix:path=" + socket;
            bus = std::make_unique<ChildProcess>(
                "/usr/bin/dbus-daemon", std::map<std::string, std::string>{},
                std::vector<std::string>{"--session", "--nofork", "--nopidfile", "--address=" + address});
            struct stat info {};
            for (int i = 0; i < 500 && ::stat(socket.c_str(), &info) != 0; ++i) {
                // The daemon announces nothing on its own: wait for its socket.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (::stat(socket.c_str(), &info) != 0) {
                failure = "dbus-daemon: " + bus->stderrText();
                return;
            }
            ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        }
    };

    static Session& session() {
        static Session instance;
        return instance;
    }

    void SetUp() override { ASSERT_EQ(session().failure, ""); }

    // Starts the GTK application with these options (see gtk_text_app.py)
    // and waits until its window has the focus; null when it does not.
    std::unique_ptr<ChildProcess> startApp(const std::vector<std::string>& options) {
        std::vector<std::string> arguments{QUENBRY_GTK_TEXT_APP};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto app = std::make_unique<ChildProcess>("/usr/bin/python3", std::map<std::string, std::string>{}, arguments);
        const auto line = app->nextStdoutLine(std::chrono::seconds(20));
        if (line != "ready") {
            ADD_FAILURE() << "GTK application: " << line.value_or("(nothing)") << "\n" << app->stderrText();
            return nullptr;
        }
        return app;
    }

    // The application's own view of its fields: {"entry": ..., "view": ...}.
    static nlohmann::json appText(ChildProcess& app) {
        app.writeLine("text");
        const auto line = app.nextStdoutLine(std::chrono::seconds(10));
        return line ? nlohmann::json::parse(*line, nullptr, false) : nlohmann::json();
    }
};

} // namespace quenbry::test
