#pragma once

#include "CairoSupport.h"
#include "quenbry/ui/Color.h"
#include "quenbry/ui/Image.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quenbry::ui::render {

// Draws images into rectangles of a y-up user space, keeping decoded
// surfaces and parsed SVG documents while their images live.
class ImageCache {
public:
    ImageCache();
    ~ImageCache();
    // Template images are drawn in `tint` (black without one).
    void draw(cairo_t* cr, const ImageRef& image, const Rect& rect, std::optional<Color> tint);

private:
    struct Entry;
    Entry& entry(const ImageRef& image);
    void drawUntinted(cairo_t* cr, const ImageRef& image, const Rect& rect);
    std::vector<std::pair<std::weak_ptr<const Image>, std::unique_ptr<Entry>>> entries_;
};

} // namespace quenbry::ui::render
