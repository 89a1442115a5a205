#pragma once

#include "quenbry/platform/FontCatalog.h"

#include <fontconfig/fontconfig.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace quenbry::platform::linuxos {

// Measures lines of text with pango over a given fontconfig configuration,
// unhinted, so that widths are the font's own at any size (what a word
// processor lays out), not rounded to screen pixels. Thread-safe.
class PangoTextWidths {
public:
    explicit PangoTextWidths(FcConfig* config);
    ~PangoTextWidths();
    PangoTextWidths(const PangoTextWidths&) = delete;
    PangoTextWidths& operator=(const PangoTextWidths&) = delete;

    // In points: the font's point size is taken as its size in the layout's units.
    double width(std::string_view text, const Font& font);

private:
    struct State;
    std::unique_ptr<State> state_;
    std::mutex mutex_;
};

} // namespace quenbry::platform::linuxos
