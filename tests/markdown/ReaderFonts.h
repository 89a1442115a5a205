#pragma once

#include "quenbry/platform/linux/FontconfigCatalog.h"
#include "quenbry/platform/sim/SimFontCatalog.h"

#include <memory>

namespace quenbry::textinsertion::testing {

// Liberation Sans (metric-compatible with Helvetica, the engine's base
// family) and Liberation Mono, with all four faces: fonts that real readers
// have installed (the bootstrap installs them), so that what they render is
// what the document names. Text is measured in the installed fonts, as the
// readers lay it out. At 12 points, so that a one-digit number ("1.", 10
// points wide) and its text, 24 points in, stand apart as words for
// pdftotext.
class ReaderFontCatalog final : public platform::sim::SimFontCatalog {
public:
    ReaderFontCatalog()
        : SimFontCatalog({{"Liberation Sans", faces(), false}, {"Liberation Mono", faces(), true}}, "Liberation Sans",
                         "Liberation Mono", 12),
          installed_(std::make_shared<platform::linuxos::FontconfigCatalog>()) {}

    double textWidth(std::string_view text, const platform::Font& font) const override {
        return installed_->textWidth(text, font);
    }

private:
    static std::vector<platform::FontTraits> faces() {
        return {platform::kFontTraitNone, platform::kFontTraitBold, platform::kFontTraitItalic,
                platform::kFontTraitBold | platform::kFontTraitItalic};
    }
    std::shared_ptr<const platform::linuxos::FontconfigCatalog> installed_;
};

inline ReaderFontCatalog readerFonts() { return ReaderFontCatalog(); }

} // namespace quenbry::textinsertion::testing
