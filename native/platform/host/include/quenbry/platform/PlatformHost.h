#pragma once

#include "quenbry/platform/Platform.h"
#include "quenbry/platform/Settings.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenbry::ui {
class Context;
class WindowServer;
} // namespace quenbry::ui

namespace quenbry::platform {

class Workspace;
namespace linuxos {
class PosixFileSystem;
class SystemImageDecoder;
class X11Desktop;
} // namespace linuxos
namespace wayland {
class WaylandDesktop;
} // namespace wayland
class ExitSignalWatcher;
namespace sim {
class SimDesktop;
class SimControlServer;
} // namespace sim

// Builds the process's Platform from its environment, for every program:
//   QUENBRY_PLATFORM         "sim" or "linux". Unset or empty: "sim" when a
//                            simulated-desktop fixture is named
//                            (QUENBRY_SIM_DESKTOP), else "linux".
//   QUENBRY_SIM_DESKTOP      sim: fixture to load at start
//   QUENBRY_SIM_DESKTOP_OUT  sim: where shutdown() writes the world's state
//   QUENBRY_SIM_CONTROL      sim: path of the JSON-lines control socket
// In both modes files and images are the real ones (the program's assets lie
// beside its executable); under sim the simulated file tree is laid over the
// real file system. Under "linux" only files, images, fonts, speech,
// microphones (PulseAudio), playing processes (PulseAudio), media commands
// (MPRIS), settings (a JSON file under $XDG_CONFIG_HOME) and accessibility
// (AT-SPI, reached on first use) exist for every program, and for programs
// that need the desktop the keyboard, the workspace and the window server on
// the X display; the other members stay null. On a Wayland desktop
// (WAYLAND_DISPLAY set, with or without DISPLAY) the keyboard is the
// compositor's virtual keyboard, the clipboard its data-control selection
// (none when it has no data control), the workspace the applications of the
// accessibility bus, and the windows are shown on its X display (Xwayland)
// when DISPLAY is set.
// Facilities that are costly to start and are built only for programs that
// use them. The simulated desktop has them all.
struct PlatformNeeds {
    bool speech = false; // the recogniser loads its model at once
    // Keyboard, workspace and windows. Under "linux" they need a display
    // (WAYLAND_DISPLAY or DISPLAY); without one fromEnvironment fails and
    // says so.
    bool desktop = false;
    // Keys pressed in any application reach the keyboard's monitors
    // (push-to-talk, hotkeys). On Wayland this takes the compositor's key
    // bindings, which one program holds at a time: only the widget asks.
    bool globalKeys = false;
    // TERM, INT and HUP first hand what this process leaves on the clipboard
    // to whoever keeps it after the process (on X11 without a clipboard
    // manager, the keeper process), then end it. For programs only: a host
    // that loads the addon keeps its own signal handling. Asked for before
    // the program starts threads of its own.
    bool exitSignals = false;
};

class PlatformHost {
public:
    using Getenv = std::function<std::optional<std::string>(const std::string&)>;

    // Null, with `error` set, for an unknown platform name, a fixture that
    // does not load, or a control socket that cannot be served.
    static std::unique_ptr<PlatformHost> fromEnvironment(runtime::MainLoop& loop, runtime::Clock& clock, const Getenv& getenv,
                                                         std::string& error, PlatformNeeds needs = {});
    // Reads the real process environment.
    static std::optional<std::string> processEnvironment(const std::string& name);
    // Whether, on the desktop this environment chooses, what a process puts
    // on the clipboard leaves with it: on Wayland the selection lives in its
    // owner, and wlroots compositors keep no copy.
    static bool clipboardLeavesWithProcess(const Getenv& getenv);

    ~PlatformHost();
    PlatformHost(const PlatformHost&) = delete;
    PlatformHost& operator=(const PlatformHost&) = delete;

    Platform& platform() { return platform_; }
    // The frontmost and running applications; null under "linux" unless the
    // program needs the desktop.
    Workspace* workspace() const { return workspace_; }
    // The simulated desktop; null under "linux".
    sim::SimDesktop* sim() { return desktop_.get(); }
    // "sim" or "linux".
    const std::string& kind() const { return kind_; }

    // Runs the main loop until the keys posted so far on a real desktop have
    // gone out (bounded); for callers that post keys and run no main loop
    // (the addon on the host's script thread). Nothing to do on the sim.
    void finishPosting();
    // Where the clipboard leaves with the process, blocks while this
    // process's items are the clipboard, serving other clients' reads, until
    // another client copies or the compositor goes away; returns at once
    // elsewhere. For a program whose last act left something there.
    void serveClipboardWhileOwned();
    // For a process about to end (from any thread): on X11, hands what it
    // holds on the clipboard to the clipboard manager or the keeper process
    // (bounded); nothing elsewhere. The destructor does it too.
    void keepClipboardAfterExit();
    // Lets keys still being posted on a real desktop go out, stops the
    // control socket and, when asked for, writes the world's final state.
    // Idempotent; the destructor calls it. False (with `error`) when the
    // state could not be written.
    bool shutdown(std::string* error = nullptr);

private:
    PlatformHost(runtime::MainLoop& loop, runtime::Clock& clock, std::string kind);

    std::string kind_;
    std::unique_ptr<linuxos::PosixFileSystem> realFiles_;
    std::unique_ptr<linuxos::SystemImageDecoder> images_;
    std::unique_ptr<FontCatalog> fonts_;
    std::unique_ptr<SpeechRecognition> speech_; // linux only; the sim's is a facility
    std::unique_ptr<AudioInput> audioInput_;     // linux only, as the two below
    std::unique_ptr<SystemAudio> systemAudio_;
    std::unique_ptr<MediaControl> mediaControl_;
    std::unique_ptr<Settings> settings_; // linux only; the sim's is a facility
    std::unique_ptr<Accessibility> accessibility_; // linux only; the sim's is a facility
    std::unique_ptr<linuxos::X11Desktop> x11_; // linux, for programs that need the desktop
    std::atomic<linuxos::X11Desktop*> x11Ready_{nullptr}; // x11_ once set up, for the signal watcher
    std::unique_ptr<wayland::WaylandDesktop> wayland_; // linux on Wayland, as x11_
    std::unique_ptr<sim::SimDesktop> desktop_;
    std::unique_ptr<sim::SimControlServer> control_; // after desktop_: destroyed first
    std::optional<std::string> statePath_;
    Workspace* workspace_ = nullptr;
    Platform platform_;
    bool shutDown_ = false;
    std::unique_ptr<ExitSignalWatcher> exitSignals_; // stopped first in the destructor
};

} // namespace quenbry::platform
