#include "PangoTextWidths.h"

#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <string>

namespace quenbry::platform::linuxos {

struct PangoTextWidths::State {
    FcConfig* config = nullptr;
    bool made = false;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;

    // Made on first use: most processes never measure.
    void make() {
        made = true;
        // A font map of its own over the catalogue's configuration: the
        // faces measured are the faces the catalogue lists.
        fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        if (fontMap == nullptr) {
            return;
        }
        if (config != nullptr && PANGO_IS_FC_FONT_MAP(fontMap)) {
            pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
        }
        context = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
    }
};

PangoTextWidths::PangoTextWidths(FcConfig* config) : state_(std::make_unique<State>()) { state_->config = config; }

PangoTextWidths::~PangoTextWidths() {
    if (state_->layout != nullptr) g_object_unref(state_->layout);
    if (state_->context != nullptr) g_object_unref(state_->context);
    if (state_->fontMap != nullptr) g_object_unref(state_->fontMap);
}

double PangoTextWidths::width(std::string_view text, const Font& font) {
    std::lock_guard lock(mutex_);
    if (!state_->made) {
        state_->make();
    }
    if (state_->layout == nullptr || text.empty()) {
        return 0;
    }
    PangoFontDescription* description = pango_font_description_new();
    const std::string family(font.family);
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_absolute_size(description, font.pointSize * PANGO_SCALE);
    pango_font_description_set_weight(description, font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, font.isItalic() ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(state_->layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(state_->layout, text.data(), static_cast<int>(text.size()));
    PangoRectangle logical{};
    pango_layout_get_extents(state_->layout, nullptr, &logical);
    return static_cast<double>(logical.width) / PANGO_SCALE;
}

} // namespace quenbry::platform::linuxos
