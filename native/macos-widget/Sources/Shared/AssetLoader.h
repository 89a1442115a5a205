#pragma once

#include "quenbry/platform/FileSystem.h"
#include "quenbry/platform/ImageDecoder.h"

#include <optional>
#include <string>
#include <vector>

namespace quenbry::widget {

// Frames of an animated asset with each frame's display time in seconds.
struct AssetAnimation {
    std::vector<platform::Image> frames;
    std::vector<double> delays;
};

// Finds the widget's image files beside the host application and loads them.
// Holds no state of its own beyond the facilities it reads through.
class AssetLoader {
public:
    AssetLoader(const platform::FileSystem& files, const platform::ImageDecoder& images);

    // Candidate locations, most likely first, standardised and without
    // repeats: the executable's directory and six levels above it (each with
    // and without "app.asar.unpacked"), the executable's directory with the
    // bare file name, then the working directory.
    std::vector<std::string> assetURLs(const std::string& relativeAssetPath, const std::string& bundledName) const;

    // The first candidate that decodes as an image.
    std::optional<platform::Image> loadImage(const std::string& relativeAssetPath, const std::string& bundledName) const;

    // The first candidate that decodes as a sequence of at least one frame.
    std::optional<AssetAnimation> loadAnimation(const std::string& relativeAssetPath, const std::string& bundledName) const;

    // Display time of a frame: the unclamped delay when present, else the
    // delay; missing or below 0.011 s becomes 0.1 s.
    static double frameDelay(const platform::AnimationFrame& frame);

private:
    const platform::FileSystem& files_;
    const platform::ImageDecoder& images_;
};

} // namespace quenbry::widget
