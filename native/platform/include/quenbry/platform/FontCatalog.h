#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenbry::platform {

// Symbolic font traits, with the bit values the product's font descriptors use.
enum FontTrait : std::uint32_t {
    kFontTraitNone = 0,
    kFontTraitItalic = 1u << 0,
    kFontTraitBold = 1u << 1,
    kFontTraitMonoSpace = 1u << 10,
};
using FontTraits = std::uint32_t;

enum class FontWeight { regular, bold };

// A concrete font: a face of an installed family at a point size. `traits`
// are the traits the face really has, not the ones that were asked for.
struct Font {
    std::string family;
    double pointSize = 0;
    FontTraits traits = kFontTraitNone;

    bool isBold() const { return (traits & kFontTraitBold) != 0; }
    bool isItalic() const { return (traits & kFontTraitItalic) != 0; }
    bool isMonospaced() const { return (traits & kFontTraitMonoSpace) != 0; }
    bool operator==(const Font&) const = default;
};

// The fonts installed on the system, as the text code needs to see them.
class FontCatalog {
public:
    virtual ~FontCatalog() = default;

    // The size of the user interface's standard text.
    virtual double systemFontSize() const = 0;
    virtual bool hasFamily(std::string_view family) const = 0;
    // The face of `family` that has every trait in `traits` (monospace is a
    // property of the family, not a request), or nothing when the family has
    // no such face.
    virtual std::optional<Font> font(std::string_view family, double pointSize, FontTraits traits) const = 0;
    virtual Font systemFont(double pointSize) const = 0;
    virtual Font boldSystemFont(double pointSize) const = 0;
    virtual Font monospacedSystemFont(double pointSize, FontWeight weight) const = 0;
    // The font manager's conversion: the same family with the bold trait
    // added, or `font` unchanged when the family has no such face.
    virtual Font convertToBold(const Font& font) const = 0;
    virtual bool isMonospaced(const Font& font) const = 0;
    // The advance width of one line of text (no line breaks) set in `font`,
    // in points: how much room it takes on a line.
    virtual double textWidth(std::string_view text, const Font& font) const = 0;
};

} // namespace quenbry::platform
