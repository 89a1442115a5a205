/*
 * Builds immutable images of three kinds: bitmap pixels, SVG source, and symbol outlines with
 * strokes. Each factory and modifier returns a new shared image, and the modifiers copy the whole
 * image and change one field, so holders of an existing image never see it change. size_ is the
 * display size in points, independent of pixel resolution.
 */
#include "quenbry/ui/Image.h"

namespace quenbry::ui {

std::shared_ptr<const Image> Image::bitmap(platform::Image pixels, double pixelsPerPoint) {
    auto image = std::make_shared<Image>();
    image->kind_ = Kind::bitmap;
    // A density of zero or less falls back to 1. For example, 200×100 pixels at 2 pixels per point
    // gives a size of 100×50 points.
    const double scale = pixelsPerPoint > 0 ? pixelsPerPoint : 1;
    image->size_ = {pixels.width / scale, pixels.height / scale};
    image->pixels_ = std::move(pixels);
    return image;
}

std::shared_ptr<const Image> Image::svg(std::string source, Size size) {
    auto image = std::make_shared<Image>();
    image->kind_ = Kind::svg;
    image->size_ = size;
    image->svg_ = std::move(source);
    return image;
}

std::shared_ptr<const Image> Image::symbol(std::string name, Size size, std::vector<Path> outlines, FillRule rule,
                                           std::vector<Path> strokes, double strokeWidth) {
    auto image = std::make_shared<Image>();
    image->kind_ = Kind::symbol;
    image->size_ = size;
    image->name_ = std::move(name);
    image->outlines_ = std::move(outlines);
    image->rule_ = rule;
    image->strokes_ = std::move(strokes);
    image->strokeWidth_ = strokeWidth;
    image->template_ = true; // symbols take the colour of whoever shows them
    return image;
}

std::shared_ptr<const Image> Image::asTemplate(bool isTemplate) const {
    // Copy-constructs every field, then changes only the template flag, leaving the original image
    // untouched.
    auto copy = std::make_shared<Image>(*this);
    copy->template_ = isTemplate;
    return copy;
}

std::shared_ptr<const Image> Image::resized(Size size) const {
    auto copy = std::make_shared<Image>(*this);
    // Only the display size changes; a bitmap keeps its pixel data at its own resolution.
    copy->size_ = size;
    return copy;
}

} // namespace quenbry::ui
