/*
 * Converts between cairo image surfaces and packed platform images, replays toolkit paths onto a
 * cairo context, and draws image references into rectangles of a y-up user space. ImageCache::draw
 * is the entry point: a template image is first rendered into a cairo group, and that group's
 * alpha then masks the tint colour. Other images are drawn directly by drawUntinted, which flips
 * to the image's top-row-first orientation and switches on the image kind. For bitmaps and SVGs,
 * drawUntinted asks entry for a cairo surface or an rsvg handle, built once per live image and
 * then reused.
 */
#include "CairoImages.h"

#include <librsvg/rsvg.h>

#include <cstring>

namespace quenbry::ui::render {

// The op decides how many points are read: one for move and line, three for curve (two control
// points, then the end point), none for close.
void appendPath(cairo_t* cr, const Path& path) {
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::move: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case Path::Op::line: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case Path::Op::curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case Path::Op::close: cairo_close_path(cr); break;
        }
    }
}

// The flush makes pending drawing visible in memory before it is read. Rows are copied one by one
// because cairo's stride may be wider than width * 4, while the result is packed; with null data
// the pixels stay zero.
platform::Image toImage(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    platform::Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height && data != nullptr; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * width, data + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    }
    return image;
}

// Copies the packed rows into cairo's strided buffer. mark_dirty then tells cairo its memory was
// written directly.
SurfacePtr toSurface(const platform::Image& image) {
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height));
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < image.height && data != nullptr; ++y) {
        std::memcpy(data + static_cast<std::ptrdiff_t>(y) * stride, image.pixels.data() + static_cast<std::size_t>(y) * image.width,
                    static_cast<std::size_t>(image.width) * 4);
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

// Only one member is used for a given image: bitmap for bitmaps, svg for SVG sources. The entry
// owns a reference to the rsvg handle and releases it when destroyed.
struct ImageCache::Entry {
    SurfacePtr bitmap;
    RsvgHandle* svg = nullptr;
    ~Entry() {
        if (svg != nullptr) {
            g_object_unref(svg);
        }
    }
};

ImageCache::ImageCache() = default;
ImageCache::~ImageCache() = default;

// Each lookup is a linear scan after the purge. The returned reference stays valid across later
// lookups, because entries are held by unique_ptr and the caller's live image keeps its own entry
// from being purged.
ImageCache::Entry& ImageCache::entry(const ImageRef& image) {
    // Images are immutable: the pointer identifies the content while a
    // reference is held; stale entries are dropped as their images go.
    std::erase_if(entries_, [](const auto& item) { return item.first.expired(); });
    for (auto& [weak, entry] : entries_) {
        // lock() == image compares object identity, not content.
        if (weak.lock() == image) {
            return *entry;
        }
    }
    auto made = std::make_unique<Entry>();
    // A bitmap with invalid pixels, or an SVG that rsvg cannot parse, still gets an empty entry.
    // It is therefore not retried while the image lives, and drawUntinted skips it.
    if (image->kind() == Image::Kind::bitmap && image->pixels().isValid()) {
        made->bitmap = toSurface(image->pixels());
    } else if (image->kind() == Image::Kind::svg) {
        const std::string& source = image->svgSource();
        made->svg = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(source.data()), source.size(), nullptr);
    }
    entries_.emplace_back(image, std::move(made));
    return *entries_.back().second;
}

// The translate to (minX, maxY) and the negative y scale map image point (0,0) to the rectangle's
// top-left. For example, rect (10,20,40,30) with size 20x15 gives scale (2,-2): image (0,0) lands
// at (10,50), and (20,15) lands at (50,20).
void ImageCache::drawUntinted(cairo_t* cr, const ImageRef& image, const Rect& rect) {
    const Size size = image->size();
    if (size.width <= 0 || size.height <= 0 || rect.isEmpty()) {
        return;
    }
    cairo_save(cr);
    // Images are stored top row first; the model is y-up.
    cairo_translate(cr, rect.minX(), rect.maxY());
    cairo_scale(cr, rect.width() / size.width, -rect.height() / size.height);
    switch (image->kind()) {
    case Image::Kind::bitmap: {
        Entry& e = entry(image);
        if (e.bitmap) {
            const auto& px = image->pixels();
            // The pixel grid may be denser than the point size. A 40x30 pixel bitmap of size 20x15
            // is scaled by 0.5, so its pixels fill the size box.
            cairo_scale(cr, size.width / px.width, size.height / px.height);
            cairo_set_source_surface(cr, e.bitmap.get(), 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
        }
        break;
    }
    case Image::Kind::svg: {
        Entry& e = entry(image);
        if (e.svg != nullptr) {
            // The viewport is in image-size units, which the earlier scale already maps onto rect.
            const RsvgRectangle viewport{0, 0, size.width, size.height};
            rsvg_handle_render_document(e.svg, cr, &viewport, nullptr);
        }
        break;
    }
    case Image::Kind::symbol:
        // Outlines are y-up in the symbol's box: undo the flip.
        cairo_translate(cr, 0, size.height);
        cairo_scale(cr, 1, -1);
        cairo_set_fill_rule(cr, image->fillRule() == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        // Symbols are painted opaque black; any other colour reaches them only through the
        // template tint in draw.
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        for (const Path& outline : image->outlines()) {
            cairo_new_path(cr);
            appendPath(cr, outline);
            cairo_fill(cr);
        }
        // The stroke width is in symbol-box units, so it grows and shrinks with the target
        // rectangle.
        cairo_set_line_width(cr, image->strokeWidth());
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        for (const Path& stroke : image->strokes()) {
            cairo_new_path(cr);
            appendPath(cr, stroke);
            cairo_stroke(cr);
        }
        break;
    }
    cairo_restore(cr);
}

// A null image draws nothing. For a template, the group captures the drawing and only its alpha is
// used, so the image's own colours are discarded.
void ImageCache::draw(cairo_t* cr, const ImageRef& image, const Rect& rect, std::optional<Color> tint) {
    if (!image) {
        return;
    }
    if (!image->isTemplate()) {
        drawUntinted(cr, image, rect);
        return;
    }
    // A template: its alpha masks the tint (black without one).
    const Color c = tint.value_or(Color::black());
    cairo_push_group(cr);
    drawUntinted(cr, image, rect);
    PatternPtr mask(cairo_pop_group(cr));
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
    cairo_mask(cr, mask.get());
}

} // namespace quenbry::ui::render
