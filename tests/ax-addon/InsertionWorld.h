#pragma once

// The addon's insertion flow and methods on the engine's paste desktop
// (tests/engine/fixtures/paste-desktop.json: one application of every kind,
// each editing its field from the keys it receives) on the manual clock.

#include "AppElementHelpers.h"
#include "DeferredRestores.h"
#include "InsertionFlow.h"
#include "InsertionMethods.h"

#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFontCatalog.h"
#include "quenbry/platform/sim/SimKeyboard.h"
#include "quenbry/platform/sim/SimPasteboard.h"
#include "quenbry/platform/sim/SimTextEditors.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace quenbry::ax_tests {

using platform::sim::Json;

struct InsertionWorld {
    static constexpr int kOwnPid = 4242;

    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimDesktop desktop{loop};
    platform::sim::SimAccessibility& sim = desktop.add(std::make_unique<platform::sim::SimAccessibility>(desktop));
    platform::sim::SimKeyboard& keyboard = desktop.add(std::make_unique<platform::sim::SimKeyboard>(desktop, kOwnPid, &sim));
    platform::sim::SimPasteboard& pasteboard = desktop.add(std::make_unique<platform::sim::SimPasteboard>());
    platform::sim::SimTextEditors& editors =
        desktop.add(std::make_unique<platform::sim::SimTextEditors>(desktop, keyboard, sim, pasteboard));
    platform::sim::SimFontCatalog fonts = platform::sim::SimFontCatalog::standard();
    ax::FlavorCache cache;
    ax::AppElementHelpers helpers{{sim, desktop.workspace(), desktop.files(), clock, kOwnPid, &pasteboard, &keyboard, &fonts}, cache};
    ax::DeferredRestores restores{clock, [](const std::function<void()>& job) { job(); }};
    ax::InsertionMethods methods{helpers, restores};
    ax::InsertionFlow flow{helpers, methods};
    std::vector<platform::PasteboardItem> userClipboard;

    // Loads the paste desktop, changed by `edit`, with `bundleId` in front.
    void load(const std::string& bundleId, const std::function<void(Json&)>& edit = {}) {
        std::ifstream in(std::string(QUENBRY_ENGINE_FIXTURES) + "/paste-desktop.json");
        Json fixture = Json::parse(in);
        for (Json& app : fixture["workspace"]["applications"]) {
            app["frontmost"] = false;
        }
        if (edit) {
            edit(fixture);
        }
        desktop.loadFixture(fixture);
        command(R"({"op": "activate", "bundleId": ")" + bundleId + R"("})");
        userClipboard = pasteboard.items();
        start = clock.now();
    }
    Json command(const std::string& text) { return desktop.handle(Json::parse(text)); }
    platform::AXElement element(const std::string& bundleId, const std::string& id) const { return sim.element(bundleId, id); }
    // Milliseconds of world time since load().
    double elapsedMs() const { return std::chrono::duration<double, std::milli>(clock.now() - start).count(); }
    std::optional<std::string> clipboardText() const { return pasteboard.firstItemData(platform::pasteboardtype::string); }

    runtime::TimePoint start = clock.now();
};

// Adds an application that shows only a window (an "AXWindow" has the focus)
// and, when `pastes`, reads the pasteboard on Command+V.
inline void addWindowOnlyApp(Json& fixture, const std::string& bundleId, int pid, bool pastes) {
    fixture["workspace"]["applications"].push_back({{"bundleId", bundleId}, {"name", "Window only"}, {"pid", pid}});
    fixture["accessibility"]["applications"][bundleId] =
        Json::parse(R"({"focus": "window", "windows": [{"id": "window", "role": "AXWindow", "title": "Canvas"}]})");
    if (pastes) {
        fixture["editors"]["applications"].push_back({{"bundleId", bundleId}});
    }
}

} // namespace quenbry::ax_tests
