/*
 * Builds the program's Platform from environment variables, either over the real Linux desktop
 * (X11 or Wayland) or over a simulated one. fromEnvironment() picks the kind, fills `platform_`
 * with pointers to services the host owns, and returns null with `error` set when a required piece
 * fails. On Linux an optional exit-signal watcher hands the X clipboard on before the process
 * dies. shutdown() flushes posted keys, stops the sim control server and writes the sim state
 * file. It runs once, either when called explicitly or from the destructor.
 */
#include "quenbry/platform/PlatformHost.h"

#include "ExitSignalWatcher.h"
#include "WaylandDesktop.h"
#include "X11Desktop.h"
#include "quenbry/platform/linux/AtspiAccessibility.h"
#include "quenbry/platform/linux/FontconfigCatalog.h"
#include "quenbry/platform/linux/JsonFileSettings.h"
#include "quenbry/platform/linux/MprisMediaControl.h"
#include "quenbry/platform/linux/PocketsphinxSpeechRecognition.h"
#include "quenbry/platform/linux/PosixFileSystem.h"
#include "quenbry/platform/linux/PulseAudioInput.h"
#include "quenbry/platform/linux/PulseAudioSystemAudio.h"
#include "quenbry/platform/linux/SystemImageDecoder.h"
#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimControlServer.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/platform/sim/SimFontCatalog.h"
#include "quenbry/platform/sim/SimScreens.h"
#include "quenbry/platform/sim/SimSettings.h"
#include "quenbry/platform/sim/SimWindows.h"
#include "quenbry/platform/sim/SimKeyboard.h"
#include "quenbry/platform/sim/SimMediaPlayers.h"
#include "quenbry/platform/sim/SimMicrophones.h"
#include "quenbry/platform/sim/SimPasteboard.h"
#include "quenbry/platform/sim/SimTextEditors.h"
#include "quenbry/platform/sim/SimFixtureLoader.h"
#include "quenbry/platform/sim/SimSpeechRecognition.h"
#include "quenbry/platform/sim/SimSpeechScript.h"
#include "quenbry/platform/sim/SimStateWriter.h"
#include "quenbry/platform/sim/SimWorkspace.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quenbry::platform {

namespace {

// An empty value counts as unset.
std::optional<std::string> variable(const PlatformHost::Getenv& getenv, const std::string& name) {
    auto value = getenv(name);
    // E.g. DISPLAY="" behaves like an unset DISPLAY.
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

// The real desktop unless the simulated one is asked for, by name or by
// naming its fixture: a program never falls back to a simulated clipboard or
// recogniser on its own.
std::string chooseKind(const PlatformHost::Getenv& getenv) {
    // QUENBRY_PLATFORM wins when set. Otherwise a QUENBRY_SIM_DESKTOP value such as "f.json" gives
    // "sim", and neither gives "linux". Any other QUENBRY_PLATFORM value, e.g. "mac", comes back
    // as is and is rejected by fromEnvironment.
    return variable(getenv, "QUENBRY_PLATFORM").value_or(variable(getenv, "QUENBRY_SIM_DESKTOP") ? "sim" : "linux");
}

} // namespace

std::optional<std::string> PlatformHost::processEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

bool PlatformHost::clipboardLeavesWithProcess(const Getenv& getenv) {
    // True only for a real Wayland session, where serveClipboardWhileOwned is what keeps this
    // process's items on the clipboard.
    return chooseKind(getenv) == "linux" && variable(getenv, "WAYLAND_DISPLAY").has_value();
}

PlatformHost::PlatformHost(runtime::MainLoop& loop, runtime::Clock& clock, std::string kind)
    : kind_(std::move(kind)),
      realFiles_(std::make_unique<linuxos::PosixFileSystem>()),
      images_(std::make_unique<linuxos::SystemImageDecoder>()),
      platform_{clock, loop} {
    // Both kinds start with the real file system; the sim kind later swaps in its desktop's files,
    // which are built over `realFiles_`.
    platform_.fileSystem = realFiles_.get();
    platform_.images = images_.get();
}

std::unique_ptr<PlatformHost> PlatformHost::fromEnvironment(runtime::MainLoop& loop, runtime::Clock& clock, const Getenv& getenv,
                                                            std::string& error, PlatformNeeds needs) {
    const std::string kind = chooseKind(getenv);
    if (kind != "sim" && kind != "linux") {
        error = "QUENBRY_PLATFORM must be \"sim\" or \"linux\", not \"" + kind + "\"";
        return nullptr;
    }
    std::unique_ptr<PlatformHost> host(new PlatformHost(loop, clock, kind));
    // The watcher starts before the desktop exists, so its callback may run before `x11Ready_` is
    // set and then does nothing. The destructor resets the watcher first, which joins its thread
    // before anything `raw` points to goes away.
    if (needs.exitSignals && kind == "linux") {
        PlatformHost* raw = host.get();
        host->exitSignals_ = ExitSignalWatcher::start([raw] { raw->keepClipboardAfterExit(); });
    }
    if (kind == "linux") {
        host->fonts_ = std::make_unique<linuxos::FontconfigCatalog>();
        host->platform_.fonts = host->fonts_.get();
        // PulseAudio and the session bus are reached on first use.
        host->audioInput_ = std::make_unique<linuxos::PulseAudioInput>(loop);
        host->platform_.audioInput = host->audioInput_.get();
        host->systemAudio_ = std::make_unique<linuxos::PulseAudioSystemAudio>();
        host->platform_.systemAudio = host->systemAudio_.get();
        host->mediaControl_ = std::make_unique<linuxos::MprisMediaControl>();
        host->platform_.mediaControl = host->mediaControl_.get();
        host->accessibility_ = std::make_unique<linuxos::AtspiAccessibility>();
        host->platform_.accessibility = host->accessibility_.get();
        // With no default path, `platform_.settings` stays unset on Linux.
        if (auto path = linuxos::JsonFileSettings::defaultPath(getenv)) {
            host->settings_ = std::make_unique<linuxos::JsonFileSettings>(
                *path, [](const std::string& line) { std::fprintf(stderr, "[Settings] %s\n", line.c_str()); });
            host->platform_.settings = host->settings_.get();
        }
        if (needs.speech) {
            host->speech_ = std::make_unique<linuxos::PocketsphinxSpeechRecognition>(loop);
            host->platform_.speech = host->speech_.get();
        }
        // Without `needs.desktop`, the keyboard, workspace, pasteboard and window server are left
        // unset.
        if (needs.desktop) {
            // On Wayland the compositor's own clients are reached only through it.
            if (const auto wayland = variable(getenv, "WAYLAND_DISPLAY")) {
                // The Wayland path returns before the X11 one, so `x11Ready_` stays null and exit
                // signals keep no clipboard.
                host->wayland_ = wayland::WaylandDesktop::open(loop, *wayland, variable(getenv, "DISPLAY"), needs.globalKeys, error);
                if (!host->wayland_) {
                    return nullptr;
                }
                host->wayland_->fill(host->platform_);
                host->workspace_ = host->wayland_->workspace();
                return host;
            }
            const auto display = variable(getenv, "DISPLAY");
            if (!display) {
                error = "QUENBRY_PLATFORM=linux needs an X display (or a Wayland one) for the keyboard, the applications "
                        "and the windows: DISPLAY is not set, nor WAYLAND_DISPLAY";
                return nullptr;
            }
            // `why` stays separate so that `error` can be prefixed with what the display is needed
            // for.
            std::string why;
            host->x11_ = linuxos::X11Desktop::open(loop, *display, why);
            if (!host->x11_) {
                error = "QUENBRY_PLATFORM=linux needs an X display for the keyboard, the applications and the windows: " + why;
                return nullptr;
            }
            host->x11_->fill(host->platform_);
            // Published only after fill(), so the signal thread never reaches a half-set-up
            // desktop.
            host->x11Ready_ = host->x11_.get();
            host->workspace_ = host->x11_->workspace();
        }
        return host;
    }
    // The simulated desktop's fonts are a fixed catalogue, so text layout
    // does not depend on the machine's fonts.
    host->fonts_ = std::make_unique<sim::SimFontCatalog>(sim::SimFontCatalog::standard());
    host->platform_.fonts = host->fonts_.get();
    // From here on the sim services are owned by the desktop through add(), and the platform holds
    // references to them.
    host->desktop_ = std::make_unique<sim::SimDesktop>(loop, host->realFiles_.get());
    host->platform_.fileSystem = &host->desktop_->files();
    host->workspace_ = &host->desktop_->workspace();
    host->platform_.workspace = host->workspace_;
    host->platform_.speech = &host->desktop_->add(std::make_unique<sim::SimSpeechRecognition>(sim::cannedSpeechScript(), &loop));
    host->platform_.accessibility = &host->desktop_->add(std::make_unique<sim::SimAccessibility>(*host->desktop_));
    host->platform_.keyboard =
        &host->desktop_->add(std::make_unique<sim::SimKeyboard>(*host->desktop_, getpid(), host->platform_.accessibility));
    auto& pasteboard = host->desktop_->add(std::make_unique<sim::SimPasteboard>());
    host->platform_.pasteboard = &pasteboard;
    // The text editors look up the keyboard and accessibility already added, so those additions
    // must come first.
    host->desktop_->add(std::make_unique<sim::SimTextEditors>(*host->desktop_, host->desktop_->get<sim::SimKeyboard>(),
                                                              host->desktop_->get<sim::SimAccessibility>(), pasteboard));
    host->platform_.audioInput = &host->desktop_->add(std::make_unique<sim::SimMicrophones>(*host->desktop_));
    auto& players = host->desktop_->add(std::make_unique<sim::SimMediaPlayers>(*host->desktop_));
    // One simulated player set serves as both the system audio and the media control.
    host->platform_.systemAudio = &players;
    host->platform_.mediaControl = &players;
    host->platform_.windowServer = &host->desktop_->add(std::make_unique<sim::SimScreens>(loop)).windowServer();
    host->desktop_->add(std::make_unique<sim::SimWindows>(*host->desktop_));
    host->platform_.settings = &host->desktop_->add(std::make_unique<sim::SimSettings>());
    // A fixture that fails to load returns null with `error` set by the loader. `statePath_` is
    // still unset then, so the destructor writes no state file.
    if (auto fixture = variable(getenv, "QUENBRY_SIM_DESKTOP")) {
        if (!sim::loadFixtureFile(*host->desktop_, *fixture, error)) {
            return nullptr;
        }
    }
    // Read only after the fixture loaded, so a failed start never overwrites a state file.
    host->statePath_ = variable(getenv, "QUENBRY_SIM_DESKTOP_OUT");
    if (auto control = variable(getenv, "QUENBRY_SIM_CONTROL")) {
        sim::SimDesktop* desktop = host->desktop_.get();
        host->control_ = sim::SimControlServer::start(
            *control, loop, [desktop](std::string_view line) { return desktop->handleLine(line); }, error);
        if (!host->control_) {
            host->statePath_.reset(); // nothing ran: leave any earlier state file alone
            return nullptr;
        }
    }
    return host;
}

PlatformHost::~PlatformHost() {
    // Joins the signal thread before shutdown and member destruction, so a late signal cannot
    // reach a dying host.
    exitSignals_.reset();
    std::string error;
    if (!shutdown(&error)) {
        std::fprintf(stderr, "[PlatformHost] %s\n", error.c_str());
    }
}

void PlatformHost::finishPosting() {
    if (x11_) {
        x11_->finishPosting();
    }
    if (wayland_) {
        wayland_->finishPosting();
    }
}

// `x11Ready_` is loaded atomically because this runs on the watcher's thread.
void PlatformHost::keepClipboardAfterExit() {
    // A signal may come while the desktop is still being set up.
    if (linuxos::X11Desktop* x11 = x11Ready_.load()) {
        x11->keepClipboardAfterExit();
    }
}

void PlatformHost::serveClipboardWhileOwned() {
    if (wayland_) {
        wayland_->serveClipboardWhileOwned();
    }
}

bool PlatformHost::shutdown(std::string* error) {
    // A second call, such as the destructor's after an explicit shutdown, does nothing and reports
    // success.
    if (shutDown_) {
        return true;
    }
    shutDown_ = true;
    // Keys still in flight go out before the control server stops, and the sim state is written
    // last so that it includes their effects. Only a failed state write returns false.
    finishPosting();
    if (control_) {
        control_->stop();
    }
    if (desktop_ && statePath_) {
        std::string message;
        if (!sim::writeStateFile(*statePath_, desktop_->state(), message)) {
            if (error != nullptr) {
                *error = "cannot write the final state: " + message;
            }
            return false;
        }
    }
    return true;
}

} // namespace quenbry::platform
