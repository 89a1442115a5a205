/*
 * Builds the widget's Artwork as two lambdas that capture the facility pointers, so nothing loads
 * until they are called. Each file lookup makes a fresh AssetLoader. `loadIcon` tries every
 * candidate URL as SVG, then a bitmap, then a built-in placeholder SVG of the same name; the hover
 * animation has no placeholder.
 */
#include "Panel/WidgetArtwork.h"

#include "Panel/WidgetStyle.h"
#include "Shared/AssetLoader.h"

#include "quenbry/ui/render/SvgAssets.h"

#include <string>

namespace quenbry::widget {

namespace {

ui::ImageRef loadIcon(const platform::FileSystem* files, const platform::ImageDecoder* images, const std::string& name) {
    if (files != nullptr && images != nullptr) {
        AssetLoader loader(*files, *images);
        // Candidates are tried in order and the first one that reads and parses as SVG wins.
        // Unreadable or non-SVG candidates fall through to the next.
        for (const auto& candidate : loader.assetURLs("resources/icons/" + name, name)) {
            if (auto bytes = files->readFile(candidate)) {
                if (auto svg = ui::render::loadSvg(std::string(bytes->begin(), bytes->end()))) {
                    return svg;
                }
            }
        }
        if (auto bitmap = loader.loadImage("resources/icons/" + name, name)) {
            // Bitmaps are wrapped at scale 2, so each image pixel counts as half a point.
            return ui::Image::bitmap(*bitmap, 2);
        }
    }
    // Also reached when either facility is null, so a placeholder can still draw. The result is
    // null if none exists.
    if (auto placeholder = ui::render::placeholderAssetSvg(name)) {
        return ui::render::loadSvg(*placeholder);
    }
    return nullptr;
}

} // namespace

IdleStateView::Artwork loadWidgetArtwork(const platform::FileSystem* files, const platform::ImageDecoder* images) {
    IdleStateView::Artwork artwork;
    artwork.mascot = [files, images](WidgetMode mode) { return loadIcon(files, images, WidgetStyle::idleMascotFileName(mode)); };
    artwork.hoverAnimation = [files, images]() -> std::optional<ui::ImageFrames> {
        // Without both facilities there is no animation, since no placeholder is offered for it.
        if (files == nullptr || images == nullptr) {
            return std::nullopt;
        }
        AssetLoader loader(*files, *images);
        auto animation = loader.loadAnimation("resources/icons/gif-widgets/idle-hover.gif", "idle-hover.gif");
        if (!animation) {
            return std::nullopt;
        }
        ui::ImageFrames frames;
        for (std::size_t i = 0; i < animation->frames.size(); ++i) {
            frames.images.push_back(ui::Image::bitmap(animation->frames[i], 2));
            // Frames without their own delay get 0.1 s: five frames with three delays give the
            // last two 0.1 s each.
            frames.delays.push_back(i < animation->delays.size() ? animation->delays[i] : 0.1);
        }
        return frames;
    };
    return artwork;
}

} // namespace quenbry::widget
