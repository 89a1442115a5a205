#pragma once

#include <cairo.h>

namespace quenbry::ui::render {

// Blurs an A8 surface in place with three box passes each way, close to a
// Gaussian of standard deviation `sigma` pixels.
void blurAlpha(cairo_surface_t* surface, double sigma);

} // namespace quenbry::ui::render

#include "CairoSupport.h"

#include <array>
#include <deque>

namespace quenbry::ui::render {

// What a blurred shadow mask depends on: the shape in user space, the fill
// rule, the blur in device pixels and the user-to-device matrix up to whole
// pixels of translation.
struct ShadowKey {
    Path shape;
    FillRule rule;
    double sigma;
    std::array<double, 6> matrix;
    bool operator==(const ShadowKey&) const = default;
};

struct ShadowMask {
    SurfacePtr surface;
    int left;
    int top;
};

// The most recently used shadow masks.
class ShadowCache {
public:
    const ShadowMask* find(const ShadowKey& key) const {
        for (const auto& [k, mask] : entries_) {
            if (k == key) {
                return &mask;
            }
        }
        return nullptr;
    }
    const ShadowMask& insert(ShadowKey key, ShadowMask mask) {
        if (entries_.size() >= kCapacity) {
            entries_.pop_back();
        }
        entries_.emplace_front(std::move(key), std::move(mask));
        return entries_.front().second;
    }

private:
    static constexpr std::size_t kCapacity = 32;
    std::deque<std::pair<ShadowKey, ShadowMask>> entries_;
};

} // namespace quenbry::ui::render
