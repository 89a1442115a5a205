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

    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    platform::AXElement element(const std::string& bundleId, const std::string& id) const { return ax.element(bundleId, id); }
};

} // namespace quenbry::engine_tests
