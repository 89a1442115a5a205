#pragma once

#include "quenbry/platform/FontCatalog.h"

namespace quenbry::platform::common {

// The system, bold, monospaced and bold-conversion fonts, derived in one
// place from a catalogue's `font` lookup and its two standard families, so
// that every catalogue falls back the same way.
class FamilyFontCatalog : public FontCatalog {
public:
    virtual const std::string& systemFamily() const = 0;
    virtual const std::string& monospacedFamily() const = 0;

    Font systemFont(double pointSize) const override {
        return font(systemFamily(), pointSize, kFontTraitNone).value_or(Font{systemFamily(), pointSize, kFontTraitNone});
    }

    Font boldSystemFont(double pointSize) const override {
        return font(systemFamily(), pointSize, kFontTraitBold).value_or(systemFont(pointSize));
    }

    // The bold face when asked for and installed, else the regular one; always
    // marked monospaced, since the family may not declare its spacing.
    Font monospacedSystemFont(double pointSize, FontWeight weight) const override {
        auto found = weight == FontWeight::bold ? font(monospacedFamily(), pointSize, kFontTraitBold) : std::nullopt;
        if (!found) {
            found = font(monospacedFamily(), pointSize, kFontTraitNone);
        }
        Font f = found.value_or(Font{monospacedFamily(), pointSize, kFontTraitNone});
        f.traits |= kFontTraitMonoSpace;
        return f;
    }

    // Keeps the family, the italic trait and the monospaced mark.
    Font convertToBold(const Font& f) const override {
        auto bold = font(f.family, f.pointSize, (f.traits & kFontTraitItalic) | kFontTraitBold);
        if (!bold) {
            return f;
        }
        bold->traits |= f.traits & kFontTraitMonoSpace;
        return *bold;
    }
};

} // namespace quenbry::platform::common
