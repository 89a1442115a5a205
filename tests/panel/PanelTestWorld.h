/*
 * A test fixture that builds the widget panel controller on a manually advanced clock, with
 * fixed-width font metrics, a window server showing the given displays, and a simulated settings
 * store. Each driving helper (advance, shell, post) changes one input and then runs the main loop
 * until idle, so scheduled work and timers have settled before a test asserts. make() must run
 * before shell, post-driven panel checks, visible or frame, because those use the panel pointer it
 * fills. Log lines and sent commands are collected in vectors for tests to inspect.
 */
#pragma once

#include "Panel/WidgetPanelController.h"
#include "Panel/WidgetStyle.h"

#include "quenbry/platform/sim/SimSettings.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/Context.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/Window.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>
#include <string>
#include <vector>

namespace quenbry::widget::testing {

// One 1440 x 900 display with a 25-point menu bar: visible (0, 0, 1440, 875).
inline ui::Screen mainDisplay() { return {{0, 0, 1440, 900}, {0, 0, 1440, 875}, 1, 2, "Main"}; }
// A second display to the right of the main one.
inline ui::Screen rightDisplay() { return {{1440, 0, 1920, 1080}, {1440, 0, 1920, 1080}, 2, 2, "Right"}; }

// The widget's panel on the manual clock with fixed text metrics, a window
// server with the given displays, and the simulated settings store.
struct PanelTestWorld {
    runtime::ManualClock clock;
    // Members are constructed in declaration order, so the clock exists before the loop, the loop
    // before the context, and the context before the server that each one takes by reference.
    runtime::MainLoop loop{clock};
    ui::Context context{loop, std::make_shared<ui::FixedFontMetrics>()};
    ui::WindowServer server{context};
    platform::sim::SimSettings settings;
    // Each entry is formatted by make's logger as "[tag] message", which is the form countLogs and
    // tests match against.
    std::vector<std::string> logs;
    // Every onCommand call is recorded in order as its channel and payload.
    std::vector<std::pair<std::string, std::optional<Payload>>> commands;
    std::unique_ptr<WidgetPanelController> panel;

    explicit PanelTestWorld(std::vector<ui::Screen> screens = {mainDisplay()}) {
        // The accent flag is static and outlives any world, so a test that switched to the pro
        // accent would otherwise colour every later panel.
        WidgetStyle::isProAccent = false;
        server.setScreens(std::move(screens));
    }

    // Builds a new controller and replaces any earlier one, wiring in the server, the settings
    // store, the capturing logger and an environment lookup. It then runs the loop until idle so
    // the setup work the controller queues is done before the caller inspects it.
    WidgetPanelController& make(std::optional<std::string> hideFromSharing = std::nullopt) {
        WidgetPanelController::Dependencies deps{server, &settings,
                                                 [this](std::string_view tag, std::string_view message) {
                                                     logs.push_back("[" + std::string(tag) + "] " + std::string(message));
                                                 },
                                                 [hideFromSharing](const std::string& name) -> std::optional<std::string> {
                                                     // Only this one variable answers with the given
                                                     // value (nullopt by default); every other name reads
                                                     // as unset.
                                                     if (name == "WIDGET_HIDE_FROM_SCREEN_SHARING") {
                                                         return hideFromSharing;
                                                     }
                                                     return std::nullopt;
                                                 },
                                                 {}};
        panel = std::make_unique<WidgetPanelController>(std::move(deps));
        WidgetPanel::Callbacks callbacks;
        callbacks.onCommand = [this](const std::string& channel, std::optional<Payload> payload) {
            commands.emplace_back(channel, std::move(payload));
        };
        panel->setCallbacks(std::move(callbacks));
        loop.runUntilIdle();
        return *panel;
    }

    // Moves time forward first, then runs whatever timers and animations that time made due.
    void advance(double seconds) {
        clock.advance(runtime::Seconds(seconds));
        loop.runUntilIdle();
    }

    // Only phase, visibility mode and placement are set; every other field of the shell state
    // keeps its default.
    void shell(BridgePhase phase, std::optional<WidgetVisibilityMode> mode = std::nullopt,
               std::optional<WidgetPlacement> placement = std::nullopt) {
        BridgeShellState s;
        s.phase = phase;
        s.widgetVisibilityMode = mode;
        s.widgetPlacement = placement;
        panel->applyShellState(s);
        loop.runUntilIdle();
    }

    // Each posted event counts as a single click; button 0 is the default, and the point is
    // converted with ui::toLocation before the server dispatches it.
    void post(platform::InputEventType type, ui::Point at, int button = 0) {
        platform::InputEvent e;
        e.type = type;
        e.location = ui::toLocation(at);
        e.buttonNumber = button;
        e.clickCount = 1;
        server.postEvent(e);
        loop.runUntilIdle();
    }
    void movePointer(ui::Point at) { post(platform::InputEventType::mouseMoved, at); }

    // Counts only lines equal to the whole given string, not lines that contain it.
    int countLogs(const std::string& line) const {
        int n = 0;
        for (const auto& l : logs) {
            n += l == line ? 1 : 0;
        }
        return n;
    }
    // This helper and frame() read through the panel, so both need make() to have run.
    bool visible() const { return panel->panel().isVisible(); }
    ui::Rect frame() const { return panel->panel().frame(); }
};

} // namespace quenbry::widget::testing
