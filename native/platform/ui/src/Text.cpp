/*
 * Lays text out into measured lines. layoutText splits the text at '\n' into paragraphs and wraps
 * each one greedily, by word or by character, unless the options call for a single line. It then
 * caps the number of lines, shortens lines with an ellipsis when a truncating mode is set, and
 * measures every line to get the layout's size. All widths come from the FontMetrics passed in.
 * Cuts fall only on UTF-8 character boundaries, taken from boundaries(). FixedFontMetrics is a
 * simple measurer: a per-font factor times code points times font size.
 */
#include "quenbry/ui/Text.h"

#include "quenbry/text/Utf8.h"

#include <algorithm>

namespace quenbry::ui {

namespace {

const std::string kEllipsis = "\xE2\x80\xA6"; // …

// Byte offsets of every character boundary, 0 and size() included.
std::vector<std::size_t> boundaries(std::string_view s) {
    // Each step advances by the decoded character's byte length. For "aé" (1 + 2 bytes) the result
    // is {0, 1, 3}.
    std::vector<std::size_t> out{0};
    for (std::size_t i = 0; i < s.size();) {
        i += text::utf8::decode(s, i).length;
        out.push_back(i);
    }
    return out;
}

// Only the ASCII space is removed; tabs and other whitespace stay.
std::string_view trimTrailingSpaces(std::string_view s) {
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

// Greedy wrapping of one paragraph.
std::vector<std::string> wrap(const FontMetrics& m, std::string_view paragraph, const Font& font, double maxWidth, bool byWord) {
    std::vector<std::string> lines;
    const auto cuts = boundaries(paragraph);
    std::size_t lineStart = 0; // byte offset
    while (lineStart < paragraph.size()) {
        // Longest run of characters from lineStart that fits.
        std::size_t fit = lineStart;
        for (std::size_t i = 1; i < cuts.size(); ++i) {
            if (cuts[i] <= lineStart) {
                continue;
            }
            // Trailing spaces are trimmed before measuring, so a space at the end of a line never
            // pushes it past maxWidth. The scan stops at the first prefix that is too wide, which
            // assumes width grows as characters are added.
            if (m.width(trimTrailingSpaces(paragraph.substr(lineStart, cuts[i] - lineStart)), font) > maxWidth) {
                break;
            }
            fit = cuts[i];
        }
        // The whole rest of the paragraph fits, so it becomes the last line.
        if (fit == paragraph.size()) {
            lines.emplace_back(trimTrailingSpaces(paragraph.substr(lineStart)));
            break;
        }
        std::size_t end = fit;
        if (byWord) {
            // Back up to just after the last space within the fitting part.
            const auto space = paragraph.substr(lineStart, fit - lineStart + 1).find_last_of(' ');
            if (space != std::string_view::npos && space > 0) {
                end = lineStart + space + 1;
            }
        }
        if (end == lineStart) {
            // Not even one character fits: take one anyway to make progress.
            end = *std::upper_bound(cuts.begin(), cuts.end(), lineStart);
        }
        lines.emplace_back(trimTrailingSpaces(paragraph.substr(lineStart, end - lineStart)));
        lineStart = end;
        // In word mode, spaces at the start of the next line are skipped.
        while (byWord && lineStart < paragraph.size() && paragraph[lineStart] == ' ') {
            ++lineStart;
        }
    }
    // An empty paragraph still yields one empty line, so blank lines between newlines are kept.
    if (lines.empty()) {
        lines.emplace_back();
    }
    return lines;
}

// Removes characters at the head, middle or tail until the line with "…"
// fits in `maxWidth`.
std::string truncate(const FontMetrics& m, const std::string& line, const Font& font, double maxWidth, LineBreak mode) {
    const auto cuts = boundaries(line);
    const std::size_t count = cuts.size() - 1;
    // Tries keep = count - 1 down to 0, dropping one more character each round until the candidate
    // fits.
    for (std::size_t keep = count; keep-- > 0;) {
        std::string candidate;
        if (mode == LineBreak::truncateHead) {
            candidate = kEllipsis + line.substr(cuts[count - keep]);
        } else if (mode == LineBreak::truncateMiddle) {
            // The head gets the extra character when keep is odd. For keep = 5, the head keeps 3
            // characters and the tail keeps 2.
            const std::size_t head = (keep + 1) / 2;
            const std::size_t tail = keep - head;
            candidate = line.substr(0, cuts[head]) + kEllipsis + line.substr(cuts[count - tail]);
        } else {
            candidate = std::string(trimTrailingSpaces(std::string_view(line).substr(0, cuts[keep]))) + kEllipsis;
        }
        // At keep == 0 the bare ellipsis (with any head or tail) is returned even if it is too
        // wide, so a shortened line always has at least the ellipsis.
        if (m.width(candidate, font) <= maxWidth || keep == 0) {
            return candidate;
        }
    }
    // Reached only for an empty line, where count is 0 and the loop does not run.
    return kEllipsis;
}

} // namespace

double FixedFontMetrics::width(std::string_view text, const Font& font) const {
    // Regular text uses 0.5 of the font size per character, semibold or heavier 0.55, and
    // monospaced 0.6 whatever the weight. For example, 10 characters at size 12 regular measure
    // 60.
    double perCharacter = 0.5;
    if (font.monospaced) {
        perCharacter = 0.6;
    } else if (static_cast<int>(font.weight) >= static_cast<int>(FontWeight::semibold)) {
        perCharacter = 0.55;
    }
    return static_cast<double>(text::utf8::codePointCount(text)) * perCharacter * font.size;
}

LineMetrics FixedFontMetrics::lineMetrics(const Font& font) const {
    // All three values are fixed fractions of the font size: 0.8, 0.2 and 0.2.
    return {0.8 * font.size, 0.2 * font.size, 0.2 * font.size};
}

TextLayout layoutText(const FontMetrics& m, std::string_view text, const Font& font, const TextLayoutOptions& options) {
    const bool truncating = options.lineBreak == LineBreak::truncateHead || options.lineBreak == LineBreak::truncateTail ||
                            options.lineBreak == LineBreak::truncateMiddle;
    const bool limited = options.maxWidth > 0;
    // Wrapping is skipped for clip mode, when there is no positive maxWidth, or in a truncating
    // mode limited to one line. In those cases each paragraph stays one line.
    const bool singleLine = options.lineBreak == LineBreak::clip || !limited ||
                            (truncating && options.maximumNumberOfLines <= 1);
    TextLayout layout;
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        const std::string_view paragraph = text.substr(start, newline == std::string_view::npos ? text.npos : newline - start);
        if (singleLine) {
            lines.emplace_back(paragraph);
        } else {
            // Only charWrap breaks between any two characters. Every other mode that wraps,
            // including the truncating ones with several lines, breaks after spaces.
            for (auto& line : wrap(m, paragraph, font, options.maxWidth, options.lineBreak != LineBreak::charWrap)) {
                lines.push_back(std::move(line));
            }
        }
        if (newline == std::string_view::npos) {
            break;
        }
        start = newline + 1;
    }
    // An explicit positive count wins. Otherwise truncating modes allow one line, and 0 means no
    // limit. So truncating text with no line limit keeps only its first paragraph.
    const std::size_t maxLines = options.maximumNumberOfLines > 0 ? static_cast<std::size_t>(options.maximumNumberOfLines)
                                 : truncating                      ? 1
                                                                   : 0;
    bool droppedLines = false;
    if (maxLines > 0 && lines.size() > maxLines) {
        lines.resize(maxLines);
        droppedLines = true;
    }
    // Truncation also needs a positive maxWidth. Without one, lines are dropped but get no
    // ellipsis.
    if (truncating && limited && !lines.empty()) {
        // Truncate every over-long line; when lines were dropped, the last
        // kept one also shows that more text follows.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const bool showsMore = droppedLines && i + 1 == lines.size();
            if (showsMore) {
                // The last kept line first tries its full text plus an ellipsis. If that is too
                // wide it is tail-truncated, whatever mode was requested.
                const std::string withMore = std::string(trimTrailingSpaces(lines[i])) + kEllipsis;
                lines[i] = m.width(withMore, font) <= options.maxWidth
                               ? withMore
                               : truncate(m, lines[i], font, options.maxWidth, LineBreak::truncateTail);
                layout.truncated = true;
            } else if (m.width(lines[i], font) > options.maxWidth) {
                lines[i] = truncate(m, lines[i], font, options.maxWidth, options.lineBreak);
                layout.truncated = true;
            }
        }
    }
    const LineMetrics metrics = m.lineMetrics(font);
    layout.lineHeight = metrics.lineHeight();
    layout.ascent = metrics.ascent;
    double widest = 0;
    for (auto& line : lines) {
        const double w = m.width(line, font);
        widest = std::max(widest, w);
        layout.lines.push_back({std::move(line), w});
    }
    // The width is the widest line and the height is one line height per line. For 3 lines at size
    // 10 (line height from 0.8, 0.2, 0.2 of the size), the height is 3 times that line height.
    layout.size = {widest, layout.lineHeight * static_cast<double>(layout.lines.size())};
    return layout;
}

} // namespace quenbry::ui
