#pragma once

// The insertion engine on a simulated desktop, with its log lines kept.

#include "EngineWorld.h"
#include "TextInsertionCore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quenbry::engine_tests {

using textinsertion::InsertionVerification;
using textinsertion::TextInsertionCore;
using textinsertion::TextRange;

struct EngineWorld : SimWorld {
    std::vector<std::string> lines;
    TextInsertionCore core{TextInsertionCore::Services{ax, desktop.workspace(), desktop.files(), clock},
                           [this](const std::string& line) { lines.push_back(line); }};

    // A world of one frontmost application "com.example.app" (pid 900) with
    // this accessibility entry (docs/sim-desktop.md, `accessibility`).
    void loadApp(const std::string& entry, const std::string& bundlePath = "") {
        desktop.loadFixture(Json{{"workspace", {{"applications", {{{"bundleId", "com.example.app"}, {"pid", 900}, {"frontmost", true},
                                                                   {"bundlePath", bundlePath}}}}}},
                                 {"accessibility", {{"applications", {{"com.example.app", Json::parse(entry)}}}}}});
    }
    platform::AXElement el(const std::string& id) const { return ax.element("com.example.app", id); }

    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    platform::AXElement element(const std::string& bundleId, const std::string& id) const { return ax.element(bundleId, id); }
};

} // namespace quenbry::engine_tests
