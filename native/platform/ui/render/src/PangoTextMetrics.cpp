/*
 * Maps toolkit fonts to pango descriptions and measures text through one pango context and one
 * layout, both created with hinting and glyph-position rounding turned off. With those settings,
 * advances do not depend on the drawing scale. The renderer sets the same options with
 * setScaleIndependentOptions when it draws, so measured and drawn widths agree. Each width call
 * rewrites the shared layout's font and text before reading its extents.
 */
#include "CairoSupport.h"
#include "quenbry/ui/render/Renderer.h"

#include <algorithm>
#include <string>

namespace quenbry::ui::render {

// "system" and "system-mono" are aliases, and any other family passes through unchanged. The size
// is absolute, in user units times PANGO_SCALE (1024), so 13 becomes 13312. The weight's numeric
// value is passed straight through as a PangoWeight. The caller owns the returned description and
// must free it.
PangoFontDescription* describeFont(const Font& font) {
    PangoFontDescription* d = pango_font_description_new();
    const std::string family = font.family == "system"        ? "DejaVu Sans"
                               : font.family == "system-mono" ? "DejaVu Sans Mono"
                                                              : font.family;
    pango_font_description_set_family(d, family.c_str());
    pango_font_description_set_absolute_size(d, font.size * PANGO_SCALE);
    pango_font_description_set_weight(d, static_cast<PangoWeight>(static_cast<int>(font.weight)));
    pango_font_description_set_style(d, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return d;
}

// Turning off metric hinting and glyph rounding keeps advances from snapping to device pixels,
// which would otherwise change widths with scale.
void setScaleIndependentOptions(PangoContext* context) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    pango_context_set_round_glyph_positions(context, FALSE);
}

struct PangoTextMetrics::State {
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
};

// The options are set on the context before the layout is created from it.
PangoTextMetrics::PangoTextMetrics() : state_(std::make_unique<State>()) {
    state_->context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    setScaleIndependentOptions(state_->context);
    state_->layout = pango_layout_new(state_->context);
}

// The layout is released before the context it was created from.
PangoTextMetrics::~PangoTextMetrics() {
    g_object_unref(state_->layout);
    g_object_unref(state_->context);
}

// Returns the logical width converted from pango units; for example, a logical width of 51200
// gives 50.
double PangoTextMetrics::width(std::string_view text, const Font& font) const {
    PangoFontDescription* d = describeFont(font);
    pango_layout_set_font_description(state_->layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(state_->layout, text.data(), static_cast<int>(text.size()));
    PangoRectangle logical;
    pango_layout_get_extents(state_->layout, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

// The leading is height - ascent - descent, clamped at zero. For example, ascent 12, descent 3 and
// height 17 give ascent 12, descent 3 and leading 2.
LineMetrics PangoTextMetrics::lineMetrics(const Font& font) const {
    PangoFontDescription* d = describeFont(font);
    PangoFontMetrics* m = pango_context_get_metrics(state_->context, d, nullptr);
    pango_font_description_free(d);
    const double ascent = static_cast<double>(pango_font_metrics_get_ascent(m)) / PANGO_SCALE;
    const double descent = static_cast<double>(pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    const double height = static_cast<double>(pango_font_metrics_get_height(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    return {ascent, descent, std::max(0.0, height - ascent - descent)};
}

} // namespace quenbry::ui::render
