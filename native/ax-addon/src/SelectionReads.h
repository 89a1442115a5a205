#pragma once

#include "AppElementHelpers.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quenbry::ax {

// What copySelectedText reports.
struct SelectionResult {
    bool success = false;
    std::optional<std::string> text;  // exactly when success
    std::optional<std::string> error; // "NO_ACCESSIBILITY", "NO_FOCUSED_FIELD", "NO_SELECTION", "FAILED"
    std::string appBundleId;          // "" when unknown
};

// What readTextAroundRange reports.
struct TextWindowResult {
    bool success = false;
    std::optional<std::string> error; // "NO_ACCESSIBILITY", "NO_FOCUSED_FIELD", "WRONG_APP", "FAILED"
    std::string appBundleId;          // "" when unknown
    std::optional<std::string> text;
    std::int64_t windowStart = 0;
    std::optional<std::int32_t> charCount;
    bool reachedEnd = false;
};

// Largest window (and whole value) readTextAroundRange hands back, in UTF-16 units.
inline constexpr std::int64_t kTextWindowCap = 20000;

// Reads from the focused field without changing it: the selected text, and a
// bounded window of text around a range. Called under the addon lock.
class SelectionReads {
public:
    explicit SelectionReads(AppElementHelpers& helpers) : helpers_(helpers) {}

    SelectionResult readSelectedTextDetailed();
    TextWindowResult readTextAroundRange(std::int64_t location, std::int64_t length, std::int64_t margin,
                                         const std::optional<std::string>& appBundleId);

private:
    // The selected text of one element; `nonEmptyRange` is set (never
    // cleared) when the element reports a selection of at least one unit.
    std::optional<std::string> selectedTextOf(AXElement element, bool& nonEmptyRange);

    AppElementHelpers& helpers_;
};

} // namespace quenbry::ax
