#pragma once

#include "quenbry/ui/Geometry.h"

#include <string>
#include <string_view>
#include <vector>

namespace quenbry::ui {

enum class FontWeight : int {
    ultraLight = 100,
    thin = 200,
    light = 300,
    regular = 400,
    medium = 500,
    semibold = 600,
    bold = 700,
    heavy = 800,
    black = 900,
};

// A font as views ask for it. The family "system" is the user interface's
// font; the renderer maps it (and "system-mono") to installed faces.
struct Font {
    std::string family = "system";
    double size = 13;
    FontWeight weight = FontWeight::regular;
    bool italic = false;
    bool monospaced = false;

    static Font system(double size, FontWeight weight = FontWeight::regular) { return {"system", size, weight}; }
    static Font monospacedSystem(double size, FontWeight weight = FontWeight::regular) {
        return {"system-mono", size, weight, false, true};
    }
    bool operator==(const Font&) const = default;
};

struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    double lineHeight() const { return ascent + descent + leading; }
};

// How text is measured. Layout (wrapping, truncation) is the toolkit's own
// and the same for every implementation; only advances and line metrics
// differ: fixed ones in tests, real fonts (pango) in the renderer.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    // Advance width of one line of text (no newlines), in points.
    virtual double width(std::string_view text, const Font& font) const = 0;
    virtual LineMetrics lineMetrics(const Font& font) const = 0;
};

// Fixed metrics for tests and the simulated desktop, identical on every
// machine: every character (code point) advances 0.5 x the point size
// (0.55 from semibold up; 0.6 in monospaced fonts); ascent 0.8, descent 0.2
// and leading 0.2 x the point size, so a line is 1.2 x the size high.
class FixedFontMetrics final : public FontMetrics {
public:
    double width(std::string_view text, const Font& font) const override;
    LineMetrics lineMetrics(const Font& font) const override;
};

enum class LineBreak { wordWrap, charWrap, clip, truncateHead, truncateTail, truncateMiddle };
enum class TextAlignment { left, center, right, natural, justified };

struct TextLine {
    std::string text;
    double width = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    // Widest line by the number of lines times the line height.
    Size size;
    double lineHeight = 0;
    double ascent = 0;
    bool truncated = false;
};

struct TextLayoutOptions {
    // Available width; 0 or less is unlimited (one line per paragraph).
    double maxWidth = 0;
    LineBreak lineBreak = LineBreak::wordWrap;
    // 0 is unlimited.
    int maximumNumberOfLines = 0;
};

// Lays out `text` (paragraphs split at "\n"). Wrapping modes break at spaces,
// and inside words that do not fit; the lines past maximumNumberOfLines are
// dropped. Truncating modes make one line per paragraph when at most one line
// is allowed, else wrap and truncate the last line kept; truncation puts "…"
// where characters were removed.
TextLayout layoutText(const FontMetrics& metrics, std::string_view text, const Font& font, const TextLayoutOptions& options);

} // namespace quenbry::ui
