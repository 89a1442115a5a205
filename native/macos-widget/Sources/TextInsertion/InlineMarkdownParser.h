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

// Parses the inline Markdown of one line into runs, as the platform's inline
// parser does: CommonMark with GitHub's extensions (cmark-gfm), inline only.
// - No block structure: "> x", "---", "1." or leading spaces stay text.
// - White space is kept as it is, leading and trailing included.
// - Raw HTML ("<u>") stays literal text, for the underline pass.
// - Entities and backslash escapes are decoded; emphasis, code spans, links,
//   images (their text), <autolinks> and ~~strikethrough~~ (two tildes only)
//   follow cmark-gfm; bare URLs and addresses stay text.
// - A carriage return or NUL inside the line is kept as text between
//   separately parsed pieces; one carriage return ending the line is a line
//   ending and is not part of the runs.
// Time stays linear in the line's length: pieces longer than
// kInlineCmarkLimit bytes go to parseInlineMarkdownLinear, since the
// cmark-gfm that Debian ships is super-linear on some inputs (see
// CmarkInlineParser.cpp).
std::vector<InlineRun> parseInlineMarkdown(std::string_view line);

inline constexpr std::size_t kInlineCmarkLimit = 4096;

// Our own CommonMark-style inline parser, linear in the length of the line:
// emphasis and strong emphasis (* and _ delimiter runs), code spans,
// ~~strikethrough~~, inline links [text](destination "title"), <scheme:...>
// autolinks and backslash escapes; everything else, raw HTML and entity
// references included, stays literal text, white space as it is.
std::vector<InlineRun> parseInlineMarkdownLinear(std::string_view line);

} // namespace quenbry::textinsertion
