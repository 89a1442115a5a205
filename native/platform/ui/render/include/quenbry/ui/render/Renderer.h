#pragma once

#include "quenbry/platform/ImageDecoder.h"
#include "quenbry/ui/Layer.h"
#include "quenbry/ui/Text.h"

#include <cairo.h>

#include <memory>
#include <optional>
#include <string>

namespace quenbry::ui {
class Window;
class WindowServer;
} // namespace quenbry::ui

namespace quenbry::ui::render {

class ImageCache;
class ShadowCache;

// Draws layer trees, windows and the window stack with cairo, at any scale,
// from the presentation values of the moment (so animations show as they
// are at the clock's current time). Text is laid out by the toolkit with the
// metrics given here (the model's, so lines break where the model says) and
// drawn with pango.
class Renderer {
public:
    explicit Renderer(const FontMetrics& metrics);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // One window: its background and content at `scale` pixels per point,
    // with its presented alpha. Runs pending layout first.
    platform::Image renderWindow(Window& window, double scale);
    // The visible windows that overlap `region` (global coordinates), back to
    // front, over `backdrop` (none: transparent).
    platform::Image renderRegion(WindowServer& server, const Rect& region, double scale, std::optional<Color> backdrop);
    // A layer tree on its own, its frame at the origin of the picture.
    platform::Image renderLayer(const Layer& layer, double scale);

    // Draws a window into `cr`, whose user space is the window's pixels
    // (origin top-left); used by presenters drawing into their own surfaces.
    void drawWindow(cairo_t* cr, Window& window, double scale);

private:
    void drawLayer(cairo_t* cr, const Layer& layer);
    void drawContent(cairo_t* cr, const Layer& layer, const LayerState& state);
    void drawShadow(cairo_t* cr, const Layer& layer, const LayerState& state);
    void drawText(cairo_t* cr, const LayerState& state);

    const FontMetrics& metrics_;
    std::unique_ptr<ImageCache> images_;
    std::unique_ptr<ShadowCache> shadows_;
};

// Writes an image as a PNG file. False (with `error`) when it cannot.
bool writePng(const platform::Image& image, const std::string& path, std::string& error);
// Reads a PNG file into an image (none when it cannot).
std::optional<platform::Image> readPng(const std::string& path);

// Metrics of installed fonts through pango, for programs that draw on a real
// display: "system" is DejaVu Sans, "system-mono" DejaVu Sans Mono.
class PangoTextMetrics final : public FontMetrics {
public:
    PangoTextMetrics();
    ~PangoTextMetrics() override;
    double width(std::string_view text, const Font& font) const override;
    LineMetrics lineMetrics(const Font& font) const override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quenbry::ui::render
