/*
 * Finds a widget asset by building an ordered list of candidate paths, based on the running
 * executable and the working directory. It returns the first candidate whose bytes decode.
 * loadImage and loadAnimation both walk assetURLs in order and skip any candidate that cannot be
 * read or fails to decode, so a broken copy near the executable gives way to a later one. Reading
 * and decoding go through the injected file system and decoder references, which must outlive the
 * loader.
 */
#include "AssetLoader.h"

#include <algorithm>

namespace quenbry::widget {

namespace {
// Level 0 is the executable's own directory, so seven levels cover that directory and six of its
// ancestors.
constexpr int kSearchedDirectoryLevels = 7;
// A delay that is missing or below 0.011 s is replaced by 0.1 s in frameDelay. For example, 0.01 s
// becomes 0.1 s, while 0.02 s is kept.
constexpr double kMinimumFrameDelay = 0.011;
constexpr double kDefaultFrameDelay = 0.1;
} // namespace

AssetLoader::AssetLoader(const platform::FileSystem& files, const platform::ImageDecoder& images)
    : files_(files), images_(images) {}

std::vector<std::string> AssetLoader::assetURLs(const std::string& relativeAssetPath, const std::string& bundledName) const {
    namespace path = platform::path;
    std::vector<std::string> candidates;
    // Duplicates are detected after standardising, so two spellings that standardise alike appear
    // once, at the position of their first appearance.
    auto add = [&candidates](const std::string& candidate) {
        std::string standard = path::standardize(candidate);
        if (std::find(candidates.begin(), candidates.end(), standard) == candidates.end()) {
            candidates.push_back(std::move(standard));
        }
    };

    const std::string executable = files_.executablePath();
    if (!executable.empty()) {
        const std::string executableDirectory = path::parent(executable);
        std::string directory = executableDirectory;
        // Each pass adds the plain form and the app.asar.unpacked form for the current directory,
        // then climbs one level.
        for (int level = 0; level < kSearchedDirectoryLevels; ++level) {
            add(path::join(directory, relativeAssetPath));
            add(path::join(path::join(directory, "app.asar.unpacked"), relativeAssetPath));
            directory = path::parent(directory);
        }
        // The bare bundled name is tried only beside the executable, and only after all the
        // relative-path candidates.
        add(path::join(executableDirectory, bundledName));
    }
    // An empty working directory skips these two candidates. If the executable path is also empty,
    // the list is empty and both loaders return nullopt.
    const std::string workingDirectory = files_.currentDirectory();
    if (!workingDirectory.empty()) {
        add(path::join(workingDirectory, relativeAssetPath));
        add(path::join(path::join(workingDirectory, "native"), bundledName));
    }
    return candidates;
}

std::optional<platform::Image> AssetLoader::loadImage(const std::string& relativeAssetPath, const std::string& bundledName) const {
    for (const std::string& candidate : assetURLs(relativeAssetPath, bundledName)) {
        if (auto bytes = files_.readFile(candidate)) {
            // A decode that yields an invalid image counts as a failure, and the search moves on
            // to the next candidate.
            if (auto image = images_.decodeImage(*bytes); image && image->isValid()) {
                return image;
            }
        }
    }
    return std::nullopt;
}

std::optional<AssetAnimation> AssetLoader::loadAnimation(const std::string& relativeAssetPath, const std::string& bundledName) const {
    for (const std::string& candidate : assetURLs(relativeAssetPath, bundledName)) {
        auto bytes = files_.readFile(candidate);
        if (!bytes) {
            continue;
        }
        auto frames = images_.decodeAnimation(*bytes);
        // An empty frame list is treated like a decoding failure.
        if (!frames || frames->empty()) {
            continue;
        }
        AssetAnimation animation;
        // Each frame pushes one delay and one image, so both vectors have the same length and
        // index i describes the same frame in each.
        for (platform::AnimationFrame& frame : *frames) {
            animation.delays.push_back(frameDelay(frame));
            animation.frames.push_back(std::move(frame.image));
        }
        return animation;
    }
    return std::nullopt;
}

double AssetLoader::frameDelay(const platform::AnimationFrame& frame) {
    // The unclamped delay wins whenever it has a value, even if it is smaller than the plain
    // delay.
    const std::optional<double> delay = frame.unclampedDelay ? frame.unclampedDelay : frame.delay;
    // The negated comparison is true for NaN, so NaN takes the default just like a missing value.
    // For example, 0.005 becomes 0.1, while 0.05 is kept.
    if (!delay || !(*delay >= kMinimumFrameDelay)) { // NaN counts as missing
        return kDefaultFrameDelay;
    }
    return *delay;
}

} // namespace quenbry::widget
