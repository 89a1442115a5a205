#pragma once

// The live copy of an application's element tree (private to the facility).

#include "quenbry/platform/sim/SimAccessibility.h"
#include "quenbry/runtime/Clock.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

struct SimAccessibility::Node {
    SimAXElementSpec spec; // without its children, which live below
    std::uint64_t handle = 0;
    Node* parent = nullptr;
    LiveApp* app = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    // Live text (when spec.value is set) and what it was before the last change.
    std::u16string text;
    AXRange range;
    std::u16string previousText;
    AXRange previousRange;
    std::optional<runtime::TimePoint> changedAt;

    bool holdsText() const { return spec.value.has_value(); }
};

struct SimAccessibility::LiveApp {
    int pid = 0;
    std::string bundleId;
    SimAXApplicationSpec spec; // without its windows, which live below the root
    std::unique_ptr<Node> root;
    Node* focus = nullptr;
    Node* focusedWindow = nullptr;
    std::map<std::string, Node*, std::less<>> byId;

    bool expanded() const;
    bool visible(const Node& node) const;
};

} // namespace quenbry::platform::sim
