#pragma once

#include "quenbry/platform/sim/SimFontCatalog.h"

namespace quenbry::textinsertion::testing {

// Liberation Sans (metric-compatible with Helvetica, the engine's base
// family) and Liberation Mono, with all four faces: fonts that real readers
// have installed (the bootstrap installs them), so that what they render is
// what the document names. At 12 points, so that a one-digit number
// ("1.", 10 points wide) and its text, 24 points in, stand apart as words
// for pdftotext.
inline platform::sim::SimFontCatalog readerFonts() {
    const std::vector<platform::FontTraits> faces = {platform::kFontTraitNone, platform::kFontTraitBold,
                                                     platform::kFontTraitItalic,
                                                     platform::kFontTraitBold | platform::kFontTraitItalic};
    return platform::sim::SimFontCatalog({{"Liberation Sans", faces, false}, {"Liberation Mono", faces, true}},
                                         "Liberation Sans", "Liberation Mono", 12);
}

} // namespace quenbry::textinsertion::testing
