#pragma once

#include "MarkdownBuildOptions.h"
#include "RichTextPayload.h"
#include "quenbry/platform/FontCatalog.h"
#include "quenbry/text/AttributedString.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quenbry::textinsertion {

// Turns light Markdown (headings, bullet and numbered lists, code fences,
// emphasis, code, strikethrough, links, <u> tags) into styled text, and
// styled text into the clipboard's HTML and the RTF writer's input. Stateless:
// the font catalogue and the variant's rules come in as arguments.
class MarkdownAttributedBuilder {
public:
    static constexpr std::string_view headingLevelKey = "QuenbryHeadingLevel";
    static constexpr std::string_view listTypeKey = "QuenbryListType";
    static constexpr std::string_view codeBlockKey = "QuenbryCodeBlock";
    static constexpr std::string_view listSeparatorKey = "QuenbryListSeparator";

    static RichTextPayload build(std::string_view text, const platform::FontCatalog& fonts,
                                 const MarkdownBuildOptions& options = MarkdownBuildOptions::engine());
    // The HTML document (UTF-8) with the fixed tag vocabulary.
    static std::string semanticHTML(const text::AttributedString& styled,
                                    const MarkdownBuildOptions& options = MarkdownBuildOptions::engine());
    // List items as real list paragraphs with visible markers, for the RTF
    // writer; each list's markers get room for its widest one in the marker font.
    static text::AttributedString listAwareForRTF(const text::AttributedString& styled,
                                                  const platform::FontCatalog& fonts,
                                                  const MarkdownBuildOptions& options = MarkdownBuildOptions::engine());
    // listAwareForRTF through the RTF writer.
    static std::string rtfData(const text::AttributedString& styled, const platform::FontCatalog& fonts,
                               const MarkdownBuildOptions& options = MarkdownBuildOptions::engine());

    // Line recognisers. Each ignores one trailing carriage return.
    // (type "ul" or "ol", content)
    static std::optional<std::pair<std::string, std::string>>
    listMarker(std::string_view line, const MarkdownBuildOptions& options = MarkdownBuildOptions::engine());
    // (level 1 to 6, content)
    static std::optional<std::pair<int, std::string>> headingComponents(std::string_view line);
    // (run length, '`' or '~')
    static std::optional<std::pair<int, char>> fenceOpening(std::string_view line);
    static bool isFenceClosing(std::string_view line, int fenceLen, char fenceChar);

    static double headingPointSize(int level, double base);
    static platform::Font baseFont(const platform::FontCatalog& fonts, const MarkdownBuildOptions& options,
                                   double pointSize);
    static platform::Font codeFont(const platform::FontCatalog& fonts);
    static platform::Font styledFont(const platform::Font& base, platform::FontTraits traits,
                                     const platform::FontCatalog& fonts, const MarkdownBuildOptions& options);
    // Underlines the text between <u> and </u> (case-insensitive) and removes
    // the tags; true when anything was underlined.
    static bool applyUnderlineTags(text::AttributedString& styled);
    static std::string htmlEscape(std::string_view text);
};

} // namespace quenbry::textinsertion
