#pragma once

// The insertion engine on a desktop with a keyboard, a pasteboard and
// applications that edit their fields from the keys they receive, loaded
// from fixtures/paste-desktop.json (one application of every kind).

#include "EngineWorld.h"
#include "TextInsertionCore.h"

#include "quenbry/platform/sim/SimFontCatalog.h"
#include "quenbry/platform/sim/SimKeyboard.h"
#include "quenbry/platform/sim/SimPasteboard.h"
#include "quenbry/platform/sim/SimTextEditors.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quenbry::engine_tests {

inline constexpr int kEnginePid = 77;

struct PasteWorld : SimWorld {
    platform::sim::SimKeyboard& keyboard = desktop.add(std::make_unique<platform::sim::SimKeyboard>(desktop, kEnginePid, &ax));
    platform::sim::SimPasteboard& pasteboard = desktop.add(std::make_unique<platform::sim::SimPasteboard>());
    platform::sim::SimTextEditors& editors =
        desktop.add(std::make_unique<platform::sim::SimTextEditors>(desktop, keyboard, ax, pasteboard));
    platform::sim::SimFontCatalog fonts = platform::sim::SimFontCatalog::standard();
    std::vector<std::string> lines;
    textinsertion::TextInsertionCore core{
        textinsertion::TextInsertionCore::Services{ax, desktop.workspace(), desktop.files(), clock, &pasteboard, &keyboard, &fonts},
        [this](const std::string& line) { lines.push_back(line); }};
    std::vector<platform::PasteboardItem> userClipboard;

    // Loads the desktop with `bundleId` in front.
    void loadDesktop(const std::string& bundleId) {
        loadFixture("paste-desktop.json");
        command(R"({"op": "activate", "bundleId": ")" + bundleId + R"("})");
        userClipboard = pasteboard.items();
    }
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    // Lets pending world events (late pastes, restores) run.
    void settle() { clock.advance(runtime::Seconds(5)); }
    // Key events the frontmost applications received, as "type:keyCode:flags:characters".
    std::vector<std::string> receivedKeys() const {
        std::vector<std::string> out;
        for (const auto& r : keyboard.received()) {
            const char* type = r.event.type == platform::InputEventType::keyDown ? "down" : "up";
            out.push_back(std::string(type) + ":" + std::to_string(r.event.keyCode) + ":" + std::to_string(r.event.flags) + ":" +
                          r.event.characters);
        }
        return out;
    }
};

} // namespace quenbry::engine_tests
