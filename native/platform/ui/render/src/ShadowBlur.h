#pragma once

#include <cairo.h>

namespace quenbry::ui::render {

// Blurs an A8 surface in place with three box passes each way, close to a
// Gaussian of standard deviation `sigma` pixels.
void blurAlpha(cairo_surface_t* surface, double sigma);

} // namespace quenbry::ui::render
