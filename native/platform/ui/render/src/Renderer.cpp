/*
 * Draws windows and layer trees with cairo in y-up user space. drawWindow flips and scales to
 * pixel space, paints the window background, and hands the content view's layer to drawLayer.
 * drawLayer applies the layer's transform, wraps the layer in a group when opacity or a mask
 * requires it, and draws the shadow before the content. drawContent paints the background,
 * optionally clips, draws the kind-specific content and the contents image, recurses into the
 * sublayers, and strokes the border last. Shadows become blurred A8 masks kept in ShadowCache, and
 * images go through ImageCache. The render methods allocate a surface, draw into it and copy the
 * result out.
 */
#include "quenbry/ui/render/Renderer.h"

#include "CairoImages.h"
#include "CairoSupport.h"
#include "ShadowBlur.h"
#include "quenbry/ui/Window.h"
#include "quenbry/ui/WindowServer.h"

#include <algorithm>
#include <cmath>

namespace quenbry::ui::render {

namespace {

// alphaFactor multiplies the colour's own alpha; drawShadow uses it to apply shadowOpacity.
void setColor(cairo_t* cr, const Color& c, double alphaFactor = 1) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alphaFactor);
}

cairo_matrix_t toCairo(const AffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    return m;
}

// This one shape is used for the background fill, the masksToBounds clip and the fallback shadow.
Path boundsShape(const LayerState& s) { return Path::roundedRect(s.bounds, s.cornerRadius, s.continuousCorners); }

// The part of `path` between fractions `start` and `end` of its length, as
// open polylines (for partially drawn strokes).
Path strokeSegment(const Path& path, double start, double end) {
    // Curves are flattened into polygons first, so the total length and the clipped pieces are
    // both measured along straight segments. For example, start 0.25 and end 0.75 on a total of
    // 100 keep the stretch from 25 to 75.
    const auto polygons = path.flattened(24);
    double total = 0;
    for (const auto& poly : polygons) {
        for (std::size_t i = 1; i < poly.size(); ++i) {
            total += distance(poly[i - 1], poly[i]);
        }
    }
    const double from = std::clamp(start, 0.0, 1.0) * total;
    const double to = std::clamp(end, 0.0, 1.0) * total;
    Path out;
    double walked = 0;
    for (const auto& poly : polygons) {
        // drawing resets for each polygon, so pieces from different polygons start separate
        // subpaths. A closed polygon comes out as an open polyline.
        bool drawing = false;
        for (std::size_t i = 1; i < poly.size(); ++i) {
            const double length = distance(poly[i - 1], poly[i]);
            const double a = walked, b = walked + length;
            walked = b;
            // A segment entirely outside [from, to], or of zero length, ends the current run, so
            // the next included segment begins with a moveTo.
            if (b <= from || a >= to || length <= 0) {
                drawing = false;
                continue;
            }
            // The segment's endpoints are cut at the fractions where it crosses from and to. A
            // segment spanning 20 to 40 with from = 25 begins at t = 0.25.
            const Point p0 = lerp(poly[i - 1], poly[i], std::max(0.0, (from - a) / length));
            const Point p1 = lerp(poly[i - 1], poly[i], std::min(1.0, (to - a) / length));
            if (!drawing) {
                out.moveTo(p0);
                drawing = true;
            }
            out.lineTo(p1);
        }
    }
    return out;
}

} // namespace

Renderer::Renderer(const FontMetrics& metrics)
    : metrics_(metrics), images_(std::make_unique<ImageCache>()), shadows_(std::make_unique<ShadowCache>()) {}

Renderer::~Renderer() = default;

// Works on a presentation snapshot. A hidden or fully transparent layer is skipped together with
// all its sublayers. A group is needed when opacity < 1 so that overlapping children are
// composited first and then faded as one. It is also needed with a mask, so the mask applies to
// the finished body.
void Renderer::drawLayer(cairo_t* cr, const Layer& layer) {
    const LayerState st = layer.presentation();
    if (st.hidden || st.opacity <= 0) {
        return;
    }
    cairo_save(cr);
    const cairo_matrix_t m = toCairo(st.toSuperlayer());
    cairo_transform(cr, &m);
    const auto& mask = layer.mask();
    const bool group = st.opacity < 1 || mask != nullptr;
    if (group) {
        cairo_push_group(cr);
    }
    if (st.shadowOpacity > 0) {
        drawShadow(cr, layer, st);
    }
    drawContent(cr, layer, st);
    if (group) {
        PatternPtr body(cairo_pop_group(cr));
        if (mask) {
            cairo_push_group(cr);
            // The mask layer is drawn through drawLayer in this layer's coordinate space, so its
            // own transform and opacity also shape the mask's alpha.
            drawLayer(cr, *mask);
            PatternPtr maskPattern(cairo_pop_group(cr));
            cairo_push_group(cr);
            cairo_set_source(cr, body.get());
            cairo_mask(cr, maskPattern.get());
            body.reset(cairo_pop_group(cr));
        }
        cairo_set_source(cr, body.get());
        // When the group exists only for a mask, opacity is 1 and the body is painted unchanged.
        cairo_paint_with_alpha(cr, st.opacity);
    }
    // The restore undoes this layer's transform so that siblings draw in the superlayer's space.
    cairo_restore(cr);
}

// The order matters. The background is filled before the clip. The clip covers the kind content,
// the contents image and the sublayers. The border is stroked after the restore, so it is not
// clipped and sits above everything else.
void Renderer::drawContent(cairo_t* cr, const Layer& layer, const LayerState& st) {
    const Path shape = boundsShape(st);
    if (st.backgroundColor && !st.backgroundColor->isClear()) {
        cairo_new_path(cr);
        appendPath(cr, shape);
        setColor(cr, *st.backgroundColor);
        cairo_fill(cr);
    }
    cairo_save(cr);
    if (st.masksToBounds) {
        cairo_new_path(cr);
        appendPath(cr, shape);
        cairo_clip(cr);
    }
    switch (st.kind) {
    case LayerKind::gradient:
        if (!st.colors.empty()) {
            const Rect b = st.bounds;
            // The start and end points are fractions of the bounds. With bounds (0,0,100,50),
            // start (0,0.5) and end (1,0.5), the gradient runs from (0,25) to (100,25).
            PatternPtr gradient(cairo_pattern_create_linear(b.minX() + st.startPoint.x * b.width(), b.minY() + st.startPoint.y * b.height(),
                                                            b.minX() + st.endPoint.x * b.width(), b.minY() + st.endPoint.y * b.height()));
            for (std::size_t i = 0; i < st.colors.size(); ++i) {
                // A stop uses its explicit location when one exists, else even spacing: three
                // colours give 0, 0.5 and 1, and a single colour sits at 0.
                const double at = i < st.locations.size()    ? st.locations[i]
                                  : st.colors.size() == 1    ? 0
                                                             : static_cast<double>(i) / static_cast<double>(st.colors.size() - 1);
                const Color& c = st.colors[i];
                cairo_pattern_add_color_stop_rgba(gradient.get(), at, c.red, c.green, c.blue, c.alpha);
            }
            cairo_new_path(cr);
            appendPath(cr, shape);
            cairo_set_source(cr, gradient.get());
            cairo_fill(cr);
        }
        break;
    case LayerKind::shape:
        if (st.path) {
            if (st.fillColor && !st.fillColor->isClear()) {
                cairo_new_path(cr);
                appendPath(cr, *st.path);
                cairo_set_fill_rule(cr, st.fillRule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
                setColor(cr, *st.fillColor);
                cairo_fill(cr);
            }
            // The stroke is skipped when end <= start. When the range covers the whole path, the
            // path is used directly and strokeSegment's flattening is avoided.
            if (st.strokeColor && !st.strokeColor->isClear() && st.lineWidth > 0 && st.strokeEnd > st.strokeStart) {
                cairo_new_path(cr);
                const bool whole = st.strokeStart <= 0 && st.strokeEnd >= 1;
                appendPath(cr, whole ? *st.path : strokeSegment(*st.path, st.strokeStart, st.strokeEnd));
                cairo_set_line_width(cr, st.lineWidth);
                cairo_set_line_cap(cr, st.lineCap == LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                       : st.lineCap == LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                       : CAIRO_LINE_CAP_BUTT);
                setColor(cr, *st.strokeColor);
                cairo_stroke(cr);
            }
        }
        break;
    case LayerKind::text:
        drawText(cr, st);
        break;
    case LayerKind::plain:
        break;
    }
    if (st.contents) {
        images_->draw(cr, st.contents, contentsRect(st.bounds, st.contents->size(), st.contentsGravity), st.contentsTint);
    }
    // stable_sort keeps insertion order among equal z values. The sort reads model zPosition, not
    // the presentation value.
    auto sublayers = layer.sublayers();
    std::stable_sort(sublayers.begin(), sublayers.end(),
                     [](const auto& a, const auto& b) { return a->model().zPosition < b->model().zPosition; });
    for (const auto& sublayer : sublayers) {
        drawLayer(cr, *sublayer);
    }
    cairo_restore(cr);
    if (st.borderWidth > 0 && st.borderColor && !st.borderColor->isClear()) {
        // Inside the bounds, as the layer's own border is.
        const double inset = st.borderWidth / 2;
        cairo_new_path(cr);
        appendPath(cr, Path::roundedRect(st.bounds.insetBy(inset, inset), std::max(0.0, st.cornerRadius - inset), st.continuousCorners));
        cairo_set_line_width(cr, st.borderWidth);
        setColor(cr, *st.borderColor);
        cairo_stroke(cr);
    }
}

// The shadow's offset is applied to the shape in user space, while its blur is computed in device
// pixels.
void Renderer::drawShadow(cairo_t* cr, const Layer&, const LayerState& st) {
    // The shadow's shape: its path, else the shape layer's outline, else the
    // rounded background. Layers with only text or images cast none here.
    std::optional<Path> shape = st.shadowPath;
    FillRule rule = FillRule::nonZero;
    if (!shape && st.kind == LayerKind::shape && st.path && st.fillColor) {
        shape = st.path;
        rule = st.fillRule;
    }
    if (!shape && st.backgroundColor && !st.backgroundColor->isClear()) {
        shape = boundsShape(st);
    }
    if (!shape || shape->isEmpty()) {
        return;
    }
    const Path moved = shape->transformed(AffineTransform::translation(st.shadowOffset.width, st.shadowOffset.height));
    // Mapping the user vector (1,0) to device space gives the device length of one user unit, and
    // sigma is the radius times that length, halved. For example, radius 10 at scale 2 gives sigma
    // 10. Only the x direction is measured.
    double sx = 1, sy = 0;
    cairo_user_to_device_distance(cr, &sx, &sy);
    const double sigma = st.shadowRadius * std::hypot(sx, sy) / 2;
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The blurred mask depends on the shape, the blur and the transform up to
    // a whole-pixel translation, so a shadow that does not change between
    // frames is blurred once.
    const double baseX = std::floor(m.x0), baseY = std::floor(m.y0);
    ShadowKey key{moved, rule, sigma, {m.xx, m.yx, m.xy, m.yy, m.x0 - baseX, m.y0 - baseY}};
    const ShadowMask* mask = shadows_->find(key);
    if (mask == nullptr) {
        // The mask is padded by reach pixels on each side so the blur has room to spread; for
        // example, sigma 4 gives reach 14.
        const double reach = std::ceil(3 * sigma) + 2;
        const Rect b = moved.bounds();
        // The four corners of the shape's bounds are mapped to device space relative to the base,
        // and their extremes give the mask's extent.
        double x0 = 1e18, y0 = 1e18, x1 = -1e18, y1 = -1e18;
        for (Point p : {Point{b.minX(), b.minY()}, Point{b.maxX(), b.minY()}, Point{b.minX(), b.maxY()}, Point{b.maxX(), b.maxY()}}) {
            cairo_user_to_device(cr, &p.x, &p.y);
            x0 = std::min(x0, p.x - baseX);
            y0 = std::min(y0, p.y - baseY);
            x1 = std::max(x1, p.x - baseX);
            y1 = std::max(y1, p.y - baseY);
        }
        const int left = static_cast<int>(std::floor(x0 - reach));
        const int top = static_cast<int>(std::floor(y0 - reach));
        const int width = static_cast<int>(std::ceil(x1 + reach)) - left;
        const int height = static_cast<int>(std::ceil(y1 + reach)) - top;
        // An empty mask, or one whose area exceeds this cap, is not drawn at all.
        if (width <= 0 || height <= 0 || static_cast<long>(width) * height > 64L * 1024 * 1024) {
            return;
        }
        SurfacePtr alpha(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
        {
            ContextPtr a(cairo_create(alpha.get()));
            // The same transform is shifted so that the mask's left/top corner lands at pixel
            // (0,0) of the A8 surface.
            cairo_matrix_t shifted = m;
            shifted.x0 -= baseX + left;
            shifted.y0 -= baseY + top;
            cairo_set_matrix(a.get(), &shifted);
            appendPath(a.get(), moved);
            cairo_set_fill_rule(a.get(), rule == FillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill(a.get());
        }
        blurAlpha(alpha.get(), sigma);
        mask = &shadows_->insert(std::move(key), ShadowMask{std::move(alpha), left, top});
    }
    // The mask's offset is stored relative to the base, so the current whole-pixel base is added
    // back.
    const int left = mask->left + static_cast<int>(baseX);
    const int top = mask->top + static_cast<int>(baseY);
    cairo_surface_t* const alphaSurface = mask->surface.get();
    cairo_save(cr);
    // The identity matrix places the mask in device pixels. The shadow colour defaults to black
    // and its alpha is scaled by shadowOpacity.
    cairo_identity_matrix(cr);
    setColor(cr, st.shadowColor.value_or(Color::black()), st.shadowOpacity);
    cairo_mask_surface(cr, alphaSurface, left, top);
    cairo_restore(cr);
}

// Line breaks, line widths and spacing come from layoutTextLayer using metrics_, and pango only
// draws each line's text. The baseline of line i is maxY - i * lineHeight - ascent; with maxY 100,
// lineHeight 16 and ascent 12, the baselines are 88 and 72.
void Renderer::drawText(cairo_t* cr, const LayerState& st) {
    if (st.text.empty()) {
        return;
    }
    const TextLayout layout = layoutTextLayer(metrics_, st);
    PangoLayout* pango = pango_cairo_create_layout(cr);
    setScaleIndependentOptions(pango_layout_get_context(pango));
    // context_changed makes the layout pick up the options that were just set on its context.
    pango_layout_context_changed(pango);
    PangoFontDescription* font = describeFont(st.font);
    pango_layout_set_font_description(pango, font);
    pango_font_description_free(font);
    setColor(cr, st.foregroundColor);
    const Rect b = st.bounds;
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        double x = b.minX();
        // Alignment uses the model's line width, not pango's measurement, so positions follow the
        // model.
        if (st.alignment == TextAlignment::center) {
            x = b.midX() - line.width / 2;
        } else if (st.alignment == TextAlignment::right) {
            x = b.maxX() - line.width;
        }
        const double baseline = b.maxY() - static_cast<double>(i) * layout.lineHeight - layout.ascent;
        pango_layout_set_text(pango, line.text.c_str(), static_cast<int>(line.text.size()));
        const double pangoBaseline = static_cast<double>(pango_layout_get_baseline(pango)) / PANGO_SCALE;
        cairo_save(cr);
        cairo_translate(cr, x, baseline);
        // Pango places the layout's top-left at the current point. Moving up by pango's own
        // baseline puts that baseline on the model's baseline.
        cairo_scale(cr, 1, -1); // text is drawn y-down
        cairo_move_to(cr, 0, -pangoBaseline);
        pango_cairo_show_layout(cr, pango);
        cairo_restore(cr);
    }
    g_object_unref(pango);
}

// Pending layout runs before the frame is read. The translate and negative scale map window point
// (0,0) to pixel (0, height * scale), the bottom-left. The group lets the presented alpha fade the
// background and the content together.
void Renderer::drawWindow(cairo_t* cr, Window& window, double scale) {
    window.layoutIfNeeded();
    const Rect frame = window.presentationFrame();
    const double alpha = window.presentationAlpha();
    if (alpha <= 0) {
        return;
    }
    cairo_save(cr);
    cairo_translate(cr, 0, frame.height() * scale);
    cairo_scale(cr, scale, -scale);
    cairo_rectangle(cr, 0, 0, frame.width(), frame.height());
    cairo_clip(cr);
    cairo_push_group(cr);
    const Color& background = window.style().backgroundColor;
    if (!background.isClear()) {
        setColor(cr, background);
        cairo_paint(cr);
    }
    if (const auto& content = window.contentView()) {
        drawLayer(cr, content->layer());
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

// The size rounds up and is at least 1: a frame 100.3 wide at scale 2 gives 201 pixels.
platform::Image Renderer::renderWindow(Window& window, double scale) {
    const Rect frame = window.presentationFrame();
    const int width = std::max(1, static_cast<int>(std::ceil(frame.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(frame.height() * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    ContextPtr cr(cairo_create(surface.get()));
    drawWindow(cr.get(), window, scale);
    return toImage(surface.get());
}

// orderedWindows is front to back, so iterating in reverse paints back to front.
platform::Image Renderer::renderRegion(WindowServer& server, const Rect& region, double scale, std::optional<Color> backdrop) {
    const int width = std::max(1, static_cast<int>(std::ceil(region.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(region.height() * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    ContextPtr cr(cairo_create(surface.get()));
    if (backdrop) {
        setColor(cr.get(), *backdrop);
        cairo_paint(cr.get());
    }
    auto windows = server.orderedWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        const Rect frame = (*it)->presentationFrame();
        if (!frame.intersects(region)) {
            continue;
        }
        cairo_save(cr.get());
        // The window's top-left corner in the picture (y down).
        cairo_translate(cr.get(), (frame.minX() - region.minX()) * scale, (region.maxY() - frame.maxY()) * scale);
        drawWindow(cr.get(), **it, scale);
        cairo_restore(cr.get());
    }
    return toImage(surface.get());
}

// drawLayer applies the layer's toSuperlayer transform, so the picture is framed on st.frame(),
// whose min corner is shifted to the picture's bottom-left.
platform::Image Renderer::renderLayer(const Layer& layer, double scale) {
    const LayerState st = layer.presentation();
    const Rect frame = st.frame();
    const int width = std::max(1, static_cast<int>(std::ceil(frame.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::ceil(frame.height() * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    ContextPtr cr(cairo_create(surface.get()));
    cairo_translate(cr.get(), 0, height);
    cairo_scale(cr.get(), scale, -scale);
    cairo_translate(cr.get(), -frame.minX(), -frame.minY());
    drawLayer(cr.get(), layer);
    return toImage(surface.get());
}

// An invalid image fails with "empty image". A cairo write failure reports cairo's status text
// followed by the path.
bool writePng(const platform::Image& image, const std::string& path, std::string& error) {
    if (!image.isValid()) {
        error = "empty image";
        return false;
    }
    SurfacePtr surface = toSurface(image);
    const cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        error = std::string(cairo_status_to_string(status)) + ": " + path;
        return false;
    }
    return true;
}

// A load failure gives nullopt. Painting onto a new ARGB32 surface converts whatever format cairo
// loaded.
std::optional<platform::Image> readPng(const std::string& path) {
    SurfacePtr loaded(cairo_image_surface_create_from_png(path.c_str()));
    if (cairo_surface_status(loaded.get()) != CAIRO_STATUS_SUCCESS) {
        return std::nullopt;
    }
    // Normalise to ARGB32 (a PNG without alpha loads as RGB24).
    const int w = cairo_image_surface_get_width(loaded.get());
    const int h = cairo_image_surface_get_height(loaded.get());
    SurfacePtr argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    ContextPtr cr(cairo_create(argb.get()));
    cairo_set_source_surface(cr.get(), loaded.get(), 0, 0);
    cairo_paint(cr.get());
    return toImage(argb.get());
}

} // namespace quenbry::ui::render
