#pragma once

#include "quenbry/platform/ImageDecoder.h"
#include "quenbry/ui/Geometry.h"
#include "quenbry/ui/Path.h"

#include <memory>
#include <string>
#include <vector>

namespace quenbry::ui {

// An image as views and layers hold it: a size in points and what to draw.
// Bitmaps come from the platform's decoder (GIF frames, PNG); vector images
// (SVG assets) keep their source and are drawn sharp at any scale; symbols are
// the toolkit's own outlines. A template image is drawn as a mask tinted with
// the colour of whoever shows it.
class Image {
public:
    enum class Kind { bitmap, svg, symbol };

    // `pixelsPerPoint` relates the bitmap's pixels to its size in points.
    static std::shared_ptr<const Image> bitmap(platform::Image pixels, double pixelsPerPoint = 1);
    static std::shared_ptr<const Image> svg(std::string source, Size size);
    // Filled outlines and stroked lines (round caps and joins, `strokeWidth`
    // wide), in a box of `size`, y up.
    static std::shared_ptr<const Image> symbol(std::string name, Size size, std::vector<Path> outlines, FillRule rule,
                                               std::vector<Path> strokes = {}, double strokeWidth = 0);

    Kind kind() const { return kind_; }
    Size size() const { return size_; }
    bool isTemplate() const { return template_; }
    const std::string& name() const { return name_; }
    const platform::Image& pixels() const { return pixels_; }
    const std::string& svgSource() const { return svg_; }
    const std::vector<Path>& outlines() const { return outlines_; }
    FillRule fillRule() const { return rule_; }
    const std::vector<Path>& strokes() const { return strokes_; }
    double strokeWidth() const { return strokeWidth_; }

    // The same image drawn as a template (or not).
    std::shared_ptr<const Image> asTemplate(bool isTemplate = true) const;
    // The same image at another size in points (drawn scaled).
    std::shared_ptr<const Image> resized(Size size) const;

private:
    Kind kind_ = Kind::bitmap;
    Size size_;
    bool template_ = false;
    std::string name_;
    platform::Image pixels_;
    std::string svg_;
    std::vector<Path> outlines_;
    FillRule rule_ = FillRule::nonZero;
    std::vector<Path> strokes_;
    double strokeWidth_ = 0;
};

using ImageRef = std::shared_ptr<const Image>;

} // namespace quenbry::ui
