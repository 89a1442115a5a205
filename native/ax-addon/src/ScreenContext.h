#pragma once

#include "AppElementHelpers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::ax {

// Bounds of one capture, used as given (a negative or zero bound simply
// lets nothing through).
struct ScreenContextOptions {
    std::int32_t maxDepth = 20;          // ancestor levels climbed; deepest level walked
    std::int32_t maxNodes = 500;         // elements the tree walk visits
    std::int32_t maxTextLength = 400;    // UTF-16 units kept of one element's text
    std::int32_t maxTotalChars = 8000;   // bytes of nearby text before the walk stops
    std::int32_t ancestorClimb = 4;      // ancestor level where the walk starts
    std::int32_t contentScanDepth = 6;   // depth of the content-container search
    std::int32_t contentScanNodes = 300; // elements that search examines
    std::int32_t maxContentItems = 40;   // content items reported (the last ones)
    double budgetMs = 800;               // from the start of the capture
    bool includeTree = false;            // also report every visited element
};

struct ContextNode {
    std::int32_t depth = 0;
    std::string role; // "" when unreadable
    std::optional<std::string> subrole;
    std::string text; // "" when none
    bool focused = false;

    bool operator==(const ContextNode&) const = default;
};

struct ContextRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const ContextRange&) const = default;
};

struct FocusedElementInfo {
    std::optional<std::string> role, roleDescription, subrole, title, value, description, placeholder;
    bool focused = false;
    bool editable = false;
    std::optional<ContextRange> selection;

    bool operator==(const FocusedElementInfo&) const = default;
};

struct ContentInfo {
    std::string role;
    std::optional<std::string> subrole;
    std::optional<std::string> label;
    std::string source; // "visible" or "children"
    std::vector<ContextNode> items;

    bool operator==(const ContentInfo&) const = default;
};

struct ScreenContextResult {
    bool success = false;
    std::optional<std::string> errorCode;
    std::optional<std::string> errorMessage;
    std::string quality = "none"; // "good", "partial" or "none"
    std::optional<std::string> appName;
    std::optional<std::string> appBundleId;
    std::int32_t appPid = 0;
    std::optional<std::string> windowTitle;
    std::optional<FocusedElementInfo> focusedElement;
    std::vector<std::string> ancestorRoles;
    std::vector<ContextNode> nearbyElements;
    std::vector<ContextNode> tree;
    std::optional<ContentInfo> content;
    std::int32_t nodesVisited = 0;
    bool truncated = false;
    double elapsedMs = 0;

    bool operator==(const ScreenContextResult&) const = default;
};

// Collapses runs of white space and line breaks to single spaces and trims;
// when `max` > 0 and more than `max` UTF-16 units remain, keeps the first
// `max` (one less when the cut would split a surrogate pair) and appends "…".
std::string normalizeContextText(std::string_view text, std::int32_t max);

// A bounded description of what the user is looking at in the frontmost
// application. Call with the addon lock held; the accessibility interface is
// used only from the calling thread.
ScreenContextResult captureScreenContext(AppElementHelpers& helpers, const ScreenContextOptions& options);

// The failure result when the desktop offers no accessibility at all.
ScreenContextResult accessibilityUnavailableResult();

} // namespace quenbry::ax
