/*
 * Blurs the alpha bytes of an image surface in place with three running-sum box passes along each
 * row and then each column, which together approach a Gaussian. blurAlpha derives the box radius
 * from sigma, flushes pending drawing before reading raw bytes and marks the surface dirty
 * afterwards; boxPass writes into a shared scratch buffer so the sliding window only ever reads
 * unblurred input.
 */
#include "ShadowBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quenbry::ui::render {

namespace {

// One running-sum box pass over `count` samples spaced `step` apart.
void boxPass(unsigned char* data, int count, int step, int radius, std::vector<unsigned char>& scratch) {
    scratch.resize(static_cast<std::size_t>(count));
    const int window = 2 * radius + 1;
    int sum = 0;
    // Seed the window centred on sample 0; samples outside 0..count-1 count as zero, so edges fade
    // toward transparent.
    for (int i = -radius; i <= radius; ++i) {
        sum += (i >= 0 && i < count) ? data[i * step] : 0;
    }
    for (int i = 0; i < count; ++i) {
        scratch[static_cast<std::size_t>(i)] = static_cast<unsigned char>(sum / window);
        const int out = i - radius;
        const int in = i + radius + 1;
        sum -= (out >= 0) ? data[out * step] : 0;
        sum += (in < count) ? data[in * step] : 0;
    }
    for (int i = 0; i < count; ++i) {
        data[i * step] = scratch[static_cast<std::size_t>(i)];
    }
}

} // namespace

void blurAlpha(cairo_surface_t* surface, double sigma) {
    // Blurs this small are left unchanged.
    if (sigma <= 0.25) {
        return;
    }
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Three boxes of width w approximate a Gaussian when w*w = 4 sigma^2 + 1.
    const int radius = std::max(1, static_cast<int>(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    std::vector<unsigned char> scratch;
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxPass(data + static_cast<std::ptrdiff_t>(y) * stride, width, 1, radius, scratch);
        }
        for (int x = 0; x < width; ++x) {
            // Column pass: step by stride to move down one row.
            boxPass(data + x, height, stride, radius, scratch);
        }
    }
    cairo_surface_mark_dirty(surface);
}

} // namespace quenbry::ui::render
