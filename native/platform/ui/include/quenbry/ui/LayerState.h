#pragma once

#include "quenbry/ui/Color.h"
#include "quenbry/ui/Geometry.h"
#include "quenbry/ui/Image.h"
#include "quenbry/ui/Path.h"
#include "quenbry/ui/Text.h"
#include "quenbry/ui/Transform.h"
#include "quenbry/ui/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace quenbry::ui {

enum class LayerKind { plain, shape, gradient, text };

// How contents fill the bounds: stretched, or scaled to fit or fill keeping
// the aspect ratio, or at their own size in the centre.
enum class ContentsGravity { resize, resizeAspect, resizeAspectFill, center };

enum class LineCap { butt, round, square };

// Every property of a layer, as set (the model) or as shown at one moment
// (the presentation). Properties of the layer kinds live here too so one
// record carries everything the renderer needs.
struct LayerState {
    LayerKind kind = LayerKind::plain;
    std::string name;

    // Geometry: `position` (in the superlayer) is where `anchorPoint` (a
    // fraction of the bounds) sits; `transform` applies about the anchor.
    Rect bounds;
    Point position;
    Point anchorPoint{0.5, 0.5};
    AffineTransform transform;
    double zPosition = 0;

    double opacity = 1;
    bool hidden = false;
    std::optional<Color> backgroundColor;
    double cornerRadius = 0;
    bool continuousCorners = false;
    std::optional<Color> borderColor;
    double borderWidth = 0;
    bool masksToBounds = false;

    std::optional<Color> shadowColor; // none is opaque black, as the default
    double shadowOpacity = 0;
    Size shadowOffset{0, -3};
    double shadowRadius = 3;
    std::optional<Path> shadowPath;

    ImageRef contents;
    ContentsGravity contentsGravity = ContentsGravity::resize;
    // Tint of template contents; none draws them black.
    std::optional<Color> contentsTint;

    // Shape layers.
    std::optional<Path> path;
    std::optional<Color> fillColor = Color::black();
    std::optional<Color> strokeColor;
    double lineWidth = 1;
    FillRule fillRule = FillRule::nonZero;
    LineCap lineCap = LineCap::butt;
    double strokeStart = 0;
    double strokeEnd = 1;

    // Gradient layers: colours at locations (fractions along the line from
    // startPoint to endPoint, both in unit coordinates of the bounds, y up).
    std::vector<Color> colors;
    std::vector<double> locations;
    Point startPoint{0.5, 1};
    Point endPoint{0.5, 0};

    // Text layers.
    std::string text;
    Font font;
    Color foregroundColor = Color::white(1);
    TextAlignment alignment = TextAlignment::natural;
    LineBreak lineBreak = LineBreak::truncateTail;
    bool wrapped = false;
    int maximumNumberOfLines = 0;

    // The frame in the superlayer: the transformed bounds about the anchor.
    Rect frame() const;
    // Maps this layer's coordinates to its superlayer's.
    AffineTransform toSuperlayer() const;

    // Reads and writes a property by key path ("opacity", "bounds.size",
    // "transform.scale", "position.y", ...). Unknown paths read as none and
    // write nothing (writeValue returns false).
    Value readValue(const std::string& keyPath) const;
    bool writeValue(const std::string& keyPath, const Value& value);
};

// Where contents of `imageSize` go in `bounds` under `gravity`.
Rect contentsRect(const Rect& bounds, Size imageSize, ContentsGravity gravity);

// The key paths readValue and writeValue understand.
const std::vector<std::string>& layerKeyPaths();

} // namespace quenbry::ui
