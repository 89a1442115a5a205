/*
 * Turns Markdown text into one styled AttributedString and its plain text, line by line. Each line
 * is first split off and classified: lines inside an open fence go to a code buffer, and other
 * lines become a list item, a heading, a fence opening or an ordinary line. Every non-code piece
 * is styled from parseInlineMarkdown runs. State carried across lines: the open fence, the code
 * buffer, the previous line's list type and whether any formatting was seen. A pass for underline
 * tags runs after all lines. rtfData turns a built string into RTF through listAwareForRTF and
 * RtfWriter.
 */
#include "MarkdownAttributedBuilder.h"

#include "InlineMarkdownParser.h"
#include "quenbry/text/RtfWriter.h"
#include "quenbry/text/Utf8.h"

#include <cstdio>

namespace quenbry::textinsertion {

namespace {

using platform::Font;
using platform::FontCatalog;
using text::AttributedString;
using text::TextAttributes;
namespace utf8 = text::utf8;

// Mask that keeps only a font's bold and italic bits, so other traits of a base font are not
// carried into styled variants.
constexpr platform::FontTraits kStyleTraits = platform::kFontTraitBold | platform::kFontTraitItalic;

TextAttributes fontOnly(const Font& font) {
    TextAttributes a;
    a.font = font;
    return a;
}

// Built once per build() call, so the base and code fonts are resolved a single time; log does
// nothing unless options.logger is set.
struct BuildContext {
    const FontCatalog& fonts;
    const MarkdownBuildOptions& options;
    Font base;
    Font code;

    void log(const std::string& line) const {
        if (options.logger) {
            options.logger(line);
        }
    }
};

// One line's inline Markdown as styled text, and whether it had any
// formatting. `listType`, when given, is set on every run (list item content).
std::pair<AttributedString, bool> parseInlineLine(std::string_view line, const BuildContext& ctx,
                                                  const std::string* listType = nullptr) {
    AttributedString out;
    if (line.empty()) {
        return {out, false};
    }
    // True once any run carries emphasis, strong emphasis, code, strikethrough or a link; plain
    // lines leave it false, so hasFormatting can stay false for plain input.
    bool formatted = false;
    for (const InlineRun& run : parseInlineMarkdown(line)) {
        if (run.text.empty()) {
            continue;
        }
        Font font = ctx.base;
        platform::FontTraits traits = platform::kFontTraitNone;
        TextAttributes attributes;
        if (run.stronglyEmphasized) {
            traits |= platform::kFontTraitBold;
        }
        if (run.emphasized) {
            traits |= platform::kFontTraitItalic;
        }
        if (run.strikethrough) {
            attributes.strikethroughStyle = 1;
        }
        // Code takes precedence over emphasis: a run that is both code and bold gets the plain
        // monospaced font with no bold or italic.
        if (run.code) {
            font = ctx.code;
        } else if (traits != platform::kFontTraitNone) {
            font = MarkdownAttributedBuilder::styledFont(ctx.base, traits, ctx.fonts, ctx.options);
        }
        attributes.font = font;
        if (run.link) {
            attributes.link = *run.link;
        }
        if (listType) {
            attributes.custom[std::string(MarkdownAttributedBuilder::listTypeKey)] = *listType;
        }
        formatted = formatted || run.isFormatted();
        out.append(run.text, attributes);
    }
    return {out, formatted};
}

// Example: at level 2 the size is 20, so an italic run becomes bold italic at 20 points, and a
// monospaced run becomes bold monospaced at 20. Every run is also tagged with its level.
void applyHeadingStyle(AttributedString& styled, int level, const BuildContext& ctx) {
    const double size = MarkdownAttributedBuilder::headingPointSize(level, ctx.base.pointSize);
    const Font headingBase = MarkdownAttributedBuilder::baseFont(ctx.fonts, ctx.options, size);
    styled.modifyAttributes([&](TextAttributes& a) {
        if (a.font && ctx.fonts.isMonospaced(*a.font)) {
            a.font = ctx.fonts.monospacedSystemFont(size, platform::FontWeight::bold);
        } else {
            const platform::FontTraits traits = (a.font ? a.font->traits & kStyleTraits : 0) | platform::kFontTraitBold;
            a.font = MarkdownAttributedBuilder::styledFont(headingBase, traits, ctx.fonts, ctx.options);
        }
        a.custom[std::string(MarkdownAttributedBuilder::headingLevelKey)] = std::int64_t{level};
    });
}

// Drops one trailing newline and appends the block in the code font, tagged as a code block. An
// empty buffer adds nothing, but it is still cleared so the next fence starts fresh.
void appendCodeBlock(AttributedString& result, std::string& buffer, const BuildContext& ctx) {
    if (!buffer.empty() && buffer.back() == '\n') {
        buffer.pop_back();
    }
    if (!buffer.empty()) {
        TextAttributes a = fontOnly(ctx.code);
        a.custom[std::string(MarkdownAttributedBuilder::codeBlockKey)] = true;
        result.append(buffer, a);
    }
    buffer.clear();
}

// First measures the formatted length with a null buffer, then writes into a string of exactly
// that length; a negative length gives an empty string.
std::string formatLine(const char* format, auto... args) {
    const int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

} // namespace

// Levels 1 to 5 have fixed sizes; any other level, 6 or 0 included, keeps the base size.
double MarkdownAttributedBuilder::headingPointSize(int level, double base) {
    switch (level) {
    case 1: return 24;
    case 2: return 20;
    case 3: return 18;
    case 4: return 16;
    case 5: return 14;
    default: return base;
    }
}

// Helvetica Neue is used only when the options ask for it and the catalog has it; every other case
// falls back to the system font.
Font MarkdownAttributedBuilder::baseFont(const FontCatalog& fonts, const MarkdownBuildOptions& options,
                                         double pointSize) {
    if (options.baseFont == MarkdownBuildOptions::BaseFont::helveticaNeueOrSystem) {
        if (auto font = fonts.font("Helvetica Neue", pointSize, platform::kFontTraitNone)) {
            return *font;
        }
    }
    return fonts.systemFont(pointSize);
}

Font MarkdownAttributedBuilder::codeFont(const FontCatalog& fonts) {
    return fonts.monospacedSystemFont(fonts.systemFontSize(), platform::FontWeight::regular);
}

// Requests the base's own bold and italic plus the new traits, and accepts the result only if it
// has all of them. When bold alone was asked for, the fallback follows options.boldFallback. Any
// other miss, such as italic being unavailable, returns the base font unchanged.
Font MarkdownAttributedBuilder::styledFont(const Font& base, platform::FontTraits traits, const FontCatalog& fonts,
                                           const MarkdownBuildOptions& options) {
    const platform::FontTraits wanted = (base.traits & kStyleTraits) | traits;
    if (auto font = fonts.font(base.family, base.pointSize, wanted); font && (font->traits & wanted) == wanted) {
        return *font;
    }
    if ((traits & kStyleTraits) == platform::kFontTraitBold) {
        return options.boldFallback == MarkdownBuildOptions::BoldFallback::fontManager
                   ? fonts.convertToBold(base)
                   : fonts.boldSystemFont(base.pointSize);
    }
    return base;
}

RichTextPayload MarkdownAttributedBuilder::build(std::string_view input, const FontCatalog& fonts,
                                                 const MarkdownBuildOptions& options) {
    // Ill-formed UTF-8 is read as U+FFFD so that every output is well formed.
    std::string sanitized;
    if (!utf8::isValid(input)) {
        sanitized = utf8::sanitized(input);
        input = sanitized;
    }
    // Sizes come from the system font size; heading sizes are derived later from base.pointSize.
    const BuildContext ctx{fonts, options, baseFont(fonts, options, fonts.systemFontSize()), codeFont(fonts)};
    ctx.log(formatLine("BuildRichText: input len=%lu first80=%s", static_cast<unsigned long>(utf8::utf16Length(input)),
                       std::string(utf8::prefix(input, 80)).c_str()));

    // Splits on each newline, so n newlines give n + 1 lines: a trailing newline gives an empty
    // last line, and empty input gives one empty line. A carriage return stays on its line.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t nl = input.find('\n', start);
        lines.push_back(input.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    ctx.log(formatLine("BuildRichText: line count=%lu", static_cast<unsigned long>(lines.size())));

    // Plain newlines carry only the base font. A newline between two consecutive items of the same
    // list type also carries that type and the separator flag.
    const TextAttributes lineBreak = fontOnly(ctx.base);
    const auto separator = [&](const char* type) {
        TextAttributes a = lineBreak;
        a.custom[std::string(listTypeKey)] = std::string(type);
        a.custom[std::string(listSeparatorKey)] = true;
        return a;
    };
    const TextAttributes ulSeparator = separator("ul");
    const TextAttributes olSeparator = separator("ol");

    AttributedString result;
    bool inCode = false;
    std::string codeBuffer;
    std::pair<int, char> fence{0, '`'};
    std::optional<std::string> previousListType;
    bool hasFormatting = false;

    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Lines inside a fence are kept raw and never parsed. The closing line adds nothing
        // itself, and it ends any list run.
        if (inCode) {
            if (isFenceClosing(line, fence.first, fence.second)) {
                appendCodeBlock(result, codeBuffer, ctx);
                hasFormatting = true;
                inCode = false;
                previousListType.reset();
            } else {
                if (!codeBuffer.empty()) {
                    codeBuffer.push_back('\n');
                }
                codeBuffer.append(line);
            }
            continue;
        }

        // Checks are tried in order: list, then heading, then fence. A line that matches as a list
        // item is therefore never treated as a heading or a fence.
        const auto list = listMarker(line, options);
        const auto heading = list ? std::nullopt : headingComponents(line);
        const auto opening = (list || heading) ? std::nullopt : fenceOpening(line);
        if (options.logger) {
            ctx.log(formatLine("BuildRichText: line[%lu] len=%lu isList=%d headingLevel=%ld opensFence=%d first40=%s",
                               static_cast<unsigned long>(i), static_cast<unsigned long>(utf8::utf16Length(line)),
                               list ? 1 : 0, static_cast<long>(heading ? heading->first : 0), opening ? 1 : 0,
                               std::string(utf8::prefix(line, 40)).c_str()));
        }

        // Each line after the first gets a newline before it; lines inside a fence skip this and
        // are joined by the code buffer instead. Example: "- a" then "- b" puts the ul separator
        // between them, while "1. a" after "- b" gets a plain break.
        if (i > 0) {
            const bool separatesItems = list && previousListType == list->first;
            result.append("\n", !separatesItems ? lineBreak : list->first == "ol" ? olSeparator : ulSeparator);
        }

        if (heading) {
            AttributedString styled = parseInlineLine(heading->second, ctx).first;
            applyHeadingStyle(styled, heading->first, ctx);
            result.append(styled);
            hasFormatting = true;
        } else if (list) {
            result.append(parseInlineLine(list->second, ctx, &list->first).first);
            hasFormatting = true;
        } else if (opening) {
            codeBuffer.clear();
            fence = *opening;
            inCode = true;
        } else {
            std::string_view inlineLine = line;
            // Unless the options keep it, one carriage return ending an ordinary line is removed
            // before inline parsing.
            if (!options.keepCarriageReturnForInline && !inlineLine.empty() && inlineLine.back() == '\r') {
                inlineLine.remove_suffix(1);
            }
            auto [styled, formatted] = parseInlineLine(inlineLine, ctx);
            result.append(styled);
            hasFormatting = hasFormatting || formatted;
        }
        // Only the immediately preceding line counts, so a blank line between items breaks the
        // separator chain.
        if (list) {
            previousListType = list->first;
        } else {
            previousListType.reset();
        }
    }
    // A fence still open at the end keeps its buffered content; if the buffer is empty, nothing is
    // added and formatting is not set.
    if (inCode && !codeBuffer.empty()) {
        appendCodeBlock(result, codeBuffer, ctx);
        hasFormatting = true;
    }
    // Runs after every line is built, so underline tags are seen across the whole result; their
    // presence alone also sets hasFormatting.
    const bool underlined = applyUnderlineTags(result);
    RichTextPayload payload;
    payload.plainText = result.string();
    payload.attributed = std::move(result);
    payload.hasFormatting = hasFormatting || underlined;
    return payload;
}

std::string MarkdownAttributedBuilder::rtfData(const AttributedString& styled, const FontCatalog& fonts,
                                               const MarkdownBuildOptions& options) {
    return text::RtfWriter::write(listAwareForRTF(styled, fonts, options));
}

} // namespace quenbry::textinsertion
