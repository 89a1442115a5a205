#pragma once

#include "quenbry/platform/ImageDecoder.h"
#include "quenbry/ui/Path.h"
#include "quenbry/ui/Text.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <memory>

namespace quenbry::ui::render {

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDeleter>;
using PatternPtr = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// Adds `path` to the current cairo path.
void appendPath(cairo_t* cr, const Path& path);
// A packed copy of an ARGB32 image surface.
platform::Image toImage(cairo_surface_t* surface);
// An ARGB32 surface over a copy of `image`'s pixels.
SurfacePtr toSurface(const platform::Image& image);

// A pango description of `font` at its size in user-space units.
PangoFontDescription* describeFont(const Font& font);
// Font options that keep glyph advances independent of the drawing scale.
void setScaleIndependentOptions(PangoContext* context);

} // namespace quenbry::ui::render
