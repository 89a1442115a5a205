#pragma once

#include "AppElementHelpers.h"
#include "InsertionMethods.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace quenbry::ax {

// What insertText and replaceTextInRange report.
struct InsertionResult {
    bool success = false;
    std::optional<std::string> method; // "AX_INSERTED", "CLIPBOARD_PASTED", "TYPED"
    std::optional<std::string> error;  // "NO_ACCESSIBILITY", "NO_FOCUSED_FIELD", "FAILED"
    std::string appBundleId;           // "" when unknown
    std::optional<std::pair<std::int64_t, std::int64_t>> range; // location, length (UTF-16 units)
    bool verified = false;
};

// A range of the focused field to replace, and what it must still hold.
struct ReplaceRequest {
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::optional<std::string> appBundleId;
    std::string expectedPrefix;
    std::string expectedSuffix;
};

// The addon's one way of putting text into another application: decides from
// the frontmost application and its focused element whether the text is set
// through accessibility, pasted (plain, rich or from a lazily provided item),
// typed, or left on the pasteboard for the user ("NO_FOCUSED_FIELD"), and
// replaces a checked range. Called under the addon lock.
class InsertionFlow {
public:
    InsertionFlow(AppElementHelpers& helpers, InsertionMethods& methods);

    InsertionResult insertDetailed(const std::string& text, bool undoFirst, const std::optional<ReplaceRequest>& replaceRequest,
                                   bool resetFormatting);

private:
    struct Call;
    InsertionResult writableField(Call& call, AXElement writable);
    InsertionResult noWritableField(Call& call, AXElement focused);
    InsertionResult replace(Call& call, AXElement writable, const ReplaceRequest& request);
    // The text left on the pasteboard for the user: "NO_FOCUSED_FIELD", or
    // "FAILED" when the pasteboard would not take it.
    InsertionResult leaveForUser(Call& call, bool rich);

    AppElementHelpers& helpers_;
    InsertionMethods& methods_;
};

} // namespace quenbry::ax
