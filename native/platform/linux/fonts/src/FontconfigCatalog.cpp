#include "quenbry/platform/linux/FontconfigCatalog.h"

#include "PangoTextWidths.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <limits>

namespace quenbry::platform::linuxos {

struct FontconfigCatalog::Config {
    FcConfig* config = nullptr;
};

namespace {

bool isBoldWeight(int weight) { return weight >= FC_WEIGHT_DEMIBOLD; }
bool isItalicSlant(int slant) { return slant != FC_SLANT_ROMAN; }

} // namespace

FontconfigCatalog::FontconfigCatalog(double systemFontSize)
    : config_(std::make_unique<Config>()), systemFontSize_(systemFontSize) {
    config_->config = FcInitLoadConfigAndFonts();
    systemFamily_ = resolve("sans-serif");
    monospacedFamily_ = resolve("monospace");
    widths_ = std::make_unique<PangoTextWidths>(config_->config);
}

FontconfigCatalog::~FontconfigCatalog() {
    widths_.reset(); // its font map uses the configuration
    if (config_->config) {
        FcConfigDestroy(config_->config);
    }
}

std::string FontconfigCatalog::resolve(const char* name) const {
    std::string family = name;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
    if (!pattern) {
        return family;
    }
    FcConfigSubstitute(config_->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config_->config, pattern, &result)) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch && value) {
            family = reinterpret_cast<const char*>(value);
        }
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

const std::vector<FontconfigCatalog::Face>& FontconfigCatalog::faces(std::string_view family) const {
    std::lock_guard lock(mutex_);
    if (const auto it = faces_.find(family); it != faces_.end()) {
        return it->second;
    }
    std::vector<Face> list;
    const std::string name(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_SPACING, nullptr);
    if (FcFontSet* set = FcFontList(config_->config, pattern, objects)) {
        for (int i = 0; i < set->nfont; ++i) {
            Face face{FC_WEIGHT_REGULAR, FC_SLANT_ROMAN, FC_WIDTH_NORMAL, false};
            int spacing = FC_PROPORTIONAL;
            FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &face.weight);
            FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &face.slant);
            FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &face.width);
            FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing);
            face.monospaced = spacing == FC_MONO;
            list.push_back(face);
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces_.emplace(name, std::move(list)).first->second;
}

bool FontconfigCatalog::hasFamily(std::string_view family) const { return !faces(family).empty(); }

std::optional<Font> FontconfigCatalog::font(std::string_view family, double pointSize, FontTraits traits) const {
    const bool wantBold = traits & kFontTraitBold;
    const bool wantItalic = traits & kFontTraitItalic;
    // Among faces with every wanted trait: no unwanted trait if possible, then
    // the weight nearest to regular or bold, then normal width.
    const Face* best = nullptr;
    long bestScore = std::numeric_limits<long>::max();
    for (const Face& face : faces(family)) {
        const bool bold = isBoldWeight(face.weight);
        const bool italic = isItalicSlant(face.slant);
        if ((wantBold && !bold) || (wantItalic && !italic)) {
            continue;
        }
        const long extra = (bold && !wantBold) + (italic && !wantItalic);
        const long score = extra * 100000 + std::abs(face.weight - (wantBold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR)) * 100 +
                           std::abs(face.width - FC_WIDTH_NORMAL);
        if (score < bestScore) {
            bestScore = score;
            best = &face;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    FontTraits real = kFontTraitNone;
    if (isBoldWeight(best->weight)) real |= kFontTraitBold;
    if (isItalicSlant(best->slant)) real |= kFontTraitItalic;
    if (best->monospaced) real |= kFontTraitMonoSpace;
    return Font{std::string(family), pointSize, real};
}

bool FontconfigCatalog::isMonospaced(const Font& f) const {
    if (f.isMonospaced()) {
        return true;
    }
    const auto& list = faces(f.family);
    return !list.empty() && list.front().monospaced;
}

double FontconfigCatalog::textWidth(std::string_view text, const Font& f) const { return widths_->width(text, f); }

} // namespace quenbry::platform::linuxos
