/*
 * Serves a fixed, in-memory set of font families through the FamilyFontCatalog interface. Every
 * name lookup goes through find, a linear search of a vector kept in insertion order. font() picks
 * the closest face for the requested style traits, and textWidth measures text with fixed ratios
 * per character. Nothing is shared between instances, and addFamily keeps family names unique by
 * replacing any family with the same name.
 */
#include "quenbry/platform/sim/SimFontCatalog.h"

#include <algorithm>
#include <bit>

namespace quenbry::platform::sim {

namespace {

// Only the bold and italic bits take part in face matching; any other requested bits are dropped.
constexpr FontTraits kStyleTraits = kFontTraitBold | kFontTraitItalic;
const std::vector<FontTraits> kAllFaces = {kFontTraitNone, kFontTraitBold, kFontTraitItalic,
                                           kFontTraitBold | kFontTraitItalic};

// Covers the space and the four ASCII punctuation ranges, which lie between the digits and the
// letters and after them.
bool isAsciiPunctuationOrSpace(unsigned char c) {
    return c == ' ' || (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

} // namespace

SimFontCatalog SimFontCatalog::standard(bool withHelveticaNeue) {
    std::vector<Family> families = {
        {kSystemFamily, kAllFaces, false},
        {kMonospacedFamily, kAllFaces, true},
        {"Sim Serif", kAllFaces, false},
    };
    if (withHelveticaNeue) {
        families.push_back({"Helvetica Neue", kAllFaces, false});
    }
    return SimFontCatalog(std::move(families), kSystemFamily, kMonospacedFamily);
}

SimFontCatalog::SimFontCatalog(std::vector<Family> families, std::string systemFamily,
                               std::string monospacedFamily, double systemFontSize)
    : families_(std::move(families)), systemFamily_(std::move(systemFamily)),
      monospacedFamily_(std::move(monospacedFamily)), systemFontSize_(systemFontSize) {}

// The old family of the same name is removed first, so names stay unique and the replacement moves
// to the end of the list.
void SimFontCatalog::addFamily(Family family) {
    removeFamily(family.name);
    families_.push_back(std::move(family));
}

void SimFontCatalog::removeFamily(std::string_view name) {
    std::erase_if(families_, [&](const Family& f) { return f.name == name; });
}

const SimFontCatalog::Family* SimFontCatalog::find(std::string_view name) const {
    const auto it = std::find_if(families_.begin(), families_.end(), [&](const Family& f) { return f.name == name; });
    return it == families_.end() ? nullptr : &*it;
}

bool SimFontCatalog::hasFamily(std::string_view family) const { return find(family) != nullptr; }

std::optional<Font> SimFontCatalog::font(std::string_view family, double pointSize, FontTraits traits) const {
    const Family* f = find(family);
    if (!f) {
        return std::nullopt;
    }
    // For example, with faces none, bold, italic and bold|italic, a request for bold matches bold
    // (one bit) and bold|italic (two bits), so bold is chosen. Because the test uses a strict <, a
    // tie keeps the earlier face. A family whose only face is bold|italic serves a plain request
    // with bold|italic, and a family with no faces yields nullopt.
    const FontTraits wanted = traits & kStyleTraits;
    // The face with every wanted trait and the fewest extra ones.
    std::optional<FontTraits> best;
    for (FontTraits face : f->faces) {
        if ((face & wanted) == wanted && (!best || std::popcount(face) < std::popcount(*best))) {
            best = face;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    // Fonts from monospaced families carry the monospace trait, so isMonospaced recognizes them
    // even without a family lookup.
    return Font{f->name, pointSize, *best | (f->monospaced ? kFontTraitMonoSpace : kFontTraitNone)};
}

bool SimFontCatalog::isMonospaced(const Font& f) const {
    const Family* family = find(f.family);
    // A font counts as monospaced by its own trait, or by belonging to a known monospaced family.
    return f.isMonospaced() || (family && family->monospaced);
}

// For example, "Hi!" at 12 points is 0.5 + 0.5 + 0.25 = 1.25 em, or 15 points, while in a
// monospaced font it is 3 × 0.6 × 12 = 21.6 points. A multibyte UTF-8 character is counted once,
// by its lead byte, at the non-punctuation width.
double SimFontCatalog::textWidth(std::string_view text, const Font& f) const {
    const bool monospaced = isMonospaced(f);
    double ems = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) == 0x80) {
            continue; // a UTF-8 continuation byte: its character is counted once
        }
        ems += monospaced ? 0.6 : isAsciiPunctuationOrSpace(byte) ? 0.25 : 0.5;
    }
    return ems * f.pointSize;
}

} // namespace quenbry::platform::sim
