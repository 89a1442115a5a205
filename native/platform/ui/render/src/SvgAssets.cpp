/*
 * Turns SVG source text into image references and supplies a fixed table of placeholder icon SVGs
 * keyed by file name. loadSvg parses the text with librsvg only to learn its size, falling back to
 * the view box when the document has no intrinsic pixel size, then releases the handle and passes
 * a copy of the original text and that size to Image::svg. The placeholder table is built once on
 * first use from shared path strings and colours. placeholderAssetSvg looks up one entry, and
 * placeholderAssetNames lists every key in the map's sorted order.
 */
#include "quenbry/ui/render/SvgAssets.h"

#include <librsvg/rsvg.h>

#include <map>

namespace quenbry::ui::render {

ImageRef loadSvg(std::string_view source) {
    // No error object is requested; a parse failure shows up only as a null handle.
    RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(source.data()), source.size(), nullptr);
    if (handle == nullptr) {
        return nullptr;
    }
    gdouble width = 0, height = 0;
    // This fails when the document gives no absolute width and height, for example when they are
    // missing or in percentages.
    const bool sized = rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height);
    if (!sized) {
        // Only a view box: use its size.
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength w, h;
        RsvgRectangle viewBox;
        rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (hasViewBox) {
            width = viewBox.width;
            height = viewBox.height;
        }
    }
    // Released before the size check so that every path after parsing drops the handle exactly
    // once.
    g_object_unref(handle);
    // With no usable size, such as a missing view box, the source is rejected rather than drawn at
    // zero size.
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    return Image::svg(std::string(source), {width, height});
}

namespace {

// An icon drawn on a 24-unit grid.
std::string icon(const std::string& body) {
    // Wraps body in a 24 by 24 root whose view box matches, so paths use 0 to 24 coordinates.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">" + body + "</svg>";
}

// An unfilled path with a 2-unit round-capped, round-joined stroke in the given colour.
std::string stroke(const std::string& d, const std::string& ink) {
    return "<path d=\"" + d + "\" fill=\"none\" stroke=\"" + ink + "\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>";
}

const std::map<std::string, std::string>& placeholders() {
    // Built once, on the first call, and shared by both public lookups.
    static const std::map<std::string, std::string> table = [] {
        const std::string teal = "#14A096", pro = "#7B5CF0", light = "#FFFFFF";
        const std::string sparkles = "M12 3 L13.8 9.2 L20 11 L13.8 12.8 L12 19 L10.2 12.8 L4 11 L10.2 9.2 Z";
        const std::string mic = "M12 4 a3 3 0 0 1 3 3 v5 a3 3 0 0 1 -6 0 v-5 a3 3 0 0 1 3 -3 Z M6 11 a6 6 0 0 0 12 0 M12 17 v3";
        const std::string book = "M5 5 h6 a2 2 0 0 1 2 2 v12 a2 2 0 0 0 -2 -2 h-6 Z M19 5 h-6 M19 5 v12 h-6";
        const std::string gear = "M12 8 a4 4 0 1 0 0.01 0 Z M12 2 v3 M12 19 v3 M2 12 h3 M19 12 h3 M5 5 l2 2 M17 17 l2 2 M5 19 l2 -2 M17 7 l2 -2";
        const std::string styles = "M5 19 L15 9 M15 9 l3 -3 l2 2 l-3 3 Z M4 6 h6 M4 10 h4";
        const std::string panel = "M4 6 h16 v12 h-16 Z M8 10 h8 M8 14 h5";
        const std::string check = "M5 12.5 L10 17.5 L19 7";
        const std::string bolt = "M13 2 L5 13 h6 l-1 9 l8 -11 h-6 Z";
        // A 28 by 31 rounded body in the given fill, with two white eyes and a white smile.
        auto mascot = [](const std::string& fill) {
            return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"28\" height=\"31\" viewBox=\"0 0 28 31\">"
                   "<rect x=\"3\" y=\"4\" width=\"22\" height=\"24\" rx=\"9\" fill=\"" + fill + "\"/>"
                   "<circle cx=\"10.5\" cy=\"14\" r=\"2.2\" fill=\"#FFFFFF\"/><circle cx=\"17.5\" cy=\"14\" r=\"2.2\" fill=\"#FFFFFF\"/>"
                   "<path d=\"M10 20 q4 3 8 0\" fill=\"none\" stroke=\"#FFFFFF\" stroke-width=\"1.8\" stroke-linecap=\"round\"/></svg>";
        };
        // Each teal entry with a -pro partner differs from it only in colour.
        return std::map<std::string, std::string>{
            {"widget-check.svg", icon(stroke(check, teal))},
            {"selection-trigger.svg", icon("<rect x=\"7\" y=\"3\" width=\"10\" height=\"18\" rx=\"5\" fill=\"" + teal + "\"/>")},
            {"selection-trigger-pro.svg", icon("<rect x=\"7\" y=\"3\" width=\"10\" height=\"18\" rx=\"5\" fill=\"" + pro + "\"/>")},
            {"widget-action-sparkles-light.svg", icon("<path d=\"" + sparkles + "\" fill=\"" + light + "\"/>")},
            {"widget-action-sparkles-teal.svg", icon("<path d=\"" + sparkles + "\" fill=\"" + teal + "\"/>")},
            {"widget-action-voice-mic.svg", icon(stroke(mic, teal))},
            {"widget-action-dictionary.svg", icon(stroke(book, teal))},
            {"widget-action-dictionary-pro.svg", icon(stroke(book, pro))},
            {"widget-action-settings.svg", icon(stroke(gear, teal))},
            {"widget-action-settings-pro.svg", icon(stroke(gear, pro))},
            {"widget-action-styles.svg", icon(stroke(styles, teal))},
            {"widget-action-styles-pro.svg", icon(stroke(styles, pro))},
            {"widget-action-widget-settings.svg", icon(stroke(panel, teal))},
            {"widget-action-widget-settings-pro.svg", icon(stroke(panel, pro))},
            {"everyday_mode_energy.svg", icon("<path d=\"" + bolt + "\" fill=\"" + teal + "\"/>")},
            {"pro_mode_energy.svg", icon("<path d=\"" + bolt + "\" fill=\"" + pro + "\"/>")},
            {"widget-idle-mascot-everyday.svg", mascot(teal)},
            {"widget-idle-mascot-pro.svg", mascot(pro)},
        };
    }();
    return table;
}

} // namespace

std::optional<std::string> placeholderAssetSvg(const std::string& fileName) {
    const auto& table = placeholders();
    const auto it = table.find(fileName);
    // Returns a copy of the SVG text; unknown names give nullopt.
    return it == table.end() ? std::nullopt : std::optional<std::string>(it->second);
}

const std::vector<std::string>& placeholderAssetNames() {
    // Cached on first call; the order is the map's key order, so it is sorted by name.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& [name, svg] : placeholders()) {
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

} // namespace quenbry::ui::render
