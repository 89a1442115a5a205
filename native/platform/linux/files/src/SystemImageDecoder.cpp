#include "quenbry/platform/linux/SystemImageDecoder.h"

#include "GifDecoder.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace quenbry::platform::linuxos {

namespace {

constexpr int kMaxSide = 16384;
constexpr long kMaxPixels = 4096L * 4096L;

enum class Format { png, gif, svg, unknown };

Format sniff(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= sizeof png && std::memcmp(bytes.data(), png, sizeof png) == 0) {
        return Format::png;
    }
    if (bytes.size() >= 6 && (std::memcmp(bytes.data(), "GIF87a", 6) == 0 || std::memcmp(bytes.data(), "GIF89a", 6) == 0)) {
        return Format::gif;
    }
    std::size_t i = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        i = 3; // UTF-8 byte order mark
    }
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) {
        ++i;
    }
    return i < bytes.size() && bytes[i] == '<' ? Format::svg : Format::unknown;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Copies an ARGB32 surface into a tightly packed Image.
std::optional<Image> toImage(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (data == nullptr || width <= 0 || height <= 0) {
        return std::nullopt;
    }
    Image image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * width, data + static_cast<std::size_t>(y) * stride,
                    static_cast<std::size_t>(width) * 4);
    }
    return image;
}

Surface newCanvas(int width, int height) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || long(width) * height > kMaxPixels) {
        return nullptr;
    }
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    return surface;
}

struct PngStream {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length) {
    auto* stream = static_cast<PngStream*>(closure);
    if (stream->bytes.size() - stream->offset < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(out, stream->bytes.data() + stream->offset, length);
    stream->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

std::optional<Image> decodePng(std::span<const std::uint8_t> bytes) {
    PngStream stream{bytes};
    Surface loaded(cairo_image_surface_create_from_png_stream(readPng, &stream));
    if (cairo_surface_status(loaded.get()) != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    // Repaint onto ARGB32 whatever format cairo chose (RGB24 for opaque PNGs).
    Surface canvas = newCanvas(cairo_image_surface_get_width(loaded.get()), cairo_image_surface_get_height(loaded.get()));
    if (!canvas) {
        return std::nullopt;
    }
    Context cr(cairo_create(canvas.get()));
    cairo_set_source_surface(cr.get(), loaded.get(), 0, 0);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    return toImage(canvas.get());
}

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};

std::optional<Image> decodeSvg(std::span<const std::uint8_t> bytes) {
    GError* error = nullptr;
    std::unique_ptr<RsvgHandle, HandleDeleter> handle(rsvg_handle_new_from_data(bytes.data(), bytes.size(), &error));
    if (!handle) {
        g_clear_error(&error);
        return std::nullopt;
    }
    double width = 0;
    double height = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height)) {
        // Relative width/height: fall back to the view box.
        gboolean hasWidth = FALSE;
        gboolean hasHeight = FALSE;
        gboolean hasViewBox = FALSE;
        RsvgLength w{};
        RsvgLength h{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle.get(), &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (!hasViewBox) {
            return std::nullopt;
        }
        width = viewBox.width;
        height = viewBox.height;
    }
    if (!(width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide)) {
        return std::nullopt;
    }
    Surface canvas = newCanvas(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
    if (!canvas) {
        return std::nullopt;
    }
    Context cr(cairo_create(canvas.get()));
    const RsvgRectangle viewport{0, 0, width, height};
    if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error)) {
        g_clear_error(&error);
        return std::nullopt;
    }
    return toImage(canvas.get());
}

} // namespace

std::optional<Image> SystemImageDecoder::decodeImage(std::span<const std::uint8_t> bytes) const {
    switch (sniff(bytes)) {
    case Format::png:
        return decodePng(bytes);
    case Format::svg:
        return decodeSvg(bytes);
    case Format::gif:
        if (auto frames = decodeGif(bytes, true)) {
            return std::move(frames->front().image);
        }
        return std::nullopt;
    case Format::unknown:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<AnimationFrame>> SystemImageDecoder::decodeAnimation(std::span<const std::uint8_t> bytes) const {
    if (sniff(bytes) == Format::gif) {
        return decodeGif(bytes, false);
    }
    if (auto image = decodeImage(bytes)) {
        std::vector<AnimationFrame> frames;
        frames.push_back(AnimationFrame{std::move(*image), std::nullopt, std::nullopt});
        return frames;
    }
    return std::nullopt;
}

} // namespace quenbry::platform::linuxos
