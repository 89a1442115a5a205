#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::textinsertion {

// One run of a parsed line: its characters (Markdown signs removed) and the
// inline kinds that apply to all of them.
struct InlineRun {
    std::string text;
    bool emphasized = false;
    bool stronglyEmphasized = false;
    bool code = false;
    bool strikethrough = false;
    std::optional<std::string> link;

    bool isFormatted() const { return emphasized || stronglyEmphasized || code || strikethrough || link.has_value(); }
    bool operator==(const InlineRun&) const = default;
};

// Parses the inline Markdown of one line (no block structure) into runs, with
// CommonMark rules for emphasis and strong emphasis (* and _ delimiter runs),
// code spans, ~~strikethrough~~, inline links [text](destination "title"),
// <scheme:...> autolinks and backslash escapes. Everything else, raw HTML
// included, stays literal text; white space is kept as it is. Linear in the
// length of the line (delimiter and bracket look-backs are bounded the way
// CommonMark's reference algorithm bounds them).
std::vector<InlineRun> parseInlineMarkdown(std::string_view line);

} // namespace quenbry::textinsertion
