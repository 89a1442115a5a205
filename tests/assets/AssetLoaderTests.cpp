/*
 * Tests how the asset loader builds candidate file paths and loads still images and GIF animations
 * from them. A simulated file tree stands in for the disk, and a wrapper records every path read
 * in order, so tests can check search order and fallbacks. The candidate list walks up from the
 * executable's directory, trying each relative path plain and under app.asar.unpacked. It then
 * tries the bare name beside the executable and both forms under the working directory. Paths are
 * normalised and later duplicates dropped, and frame delays follow a rule tested directly through
 * frameDelay.
 */
#include "Shared/AssetLoader.h"

#include "GifWriter.h"
#include "quenbry/platform/linux/SystemImageDecoder.h"
#include "quenbry/platform/sim/SimFileSystem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace quenbry;
using quenbry::testing::GifFrameSpec;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A 4 by 3 SVG filled with one colour, so any decoded pixel can be compared with a single value.
const std::string kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3" fill="#00ff00"/></svg>)";
const std::string kRelative = "resources/icons/widget-check.svg";
const std::string kName = "widget-check.svg";

// Answers from a simulated file tree and notes every path read, in call order.
class ReadRecorder final : public platform::FileSystem {
public:
    explicit ReadRecorder(const platform::FileSystem& files) : files_(files) {}

    std::string executablePath() const override { return files_.executablePath(); }
    std::string currentDirectory() const override { return files_.currentDirectory(); }
    bool fileExists(const std::string& path) const override { return files_.fileExists(path); }
    bool isDirectory(const std::string& path) const override { return files_.isDirectory(path); }
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) const override {
        reads.push_back(path);
        return files_.readFile(path);
    }
    std::optional<std::vector<std::string>> listDirectory(const std::string& path, bool skipHidden) const override {
        return files_.listDirectory(path, skipHidden);
    }

    mutable std::vector<std::string> reads;

private:
    const platform::FileSystem& files_;
};

struct AssetLoaderTest : ::testing::Test {
    // Everything the loader sees comes from this simulated tree and the process paths set in each
    // test.
    platform::sim::SimFileSystem tree; // nothing real beneath it
    ReadRecorder files{tree};
    platform::linuxos::SystemImageDecoder decoder;
    widget::AssetLoader loader{files, decoder};
};

// Seven directories are tried, from bin up to /opt/a/b, each with the relative path and then its
// app.asar.unpacked form, 14 entries; /opt/a and /opt are never reached. Three more follow: the
// bare name beside the executable, the relative path under the working directory, and the bare
// name under its native folder.
TEST_F(AssetLoaderTest, CandidatesWalkSevenDirectoriesUpThenBesideTheExecutableThenTheWorkingDirectory) {
    tree.setProcessPaths("/opt/a/b/c/d/e/f/g/bin/QuenbryWidget", "/home/user");
    const std::string r = "/resources/icons/widget-check.svg";
    const std::string u = "/app.asar.unpacked" + r;
    EXPECT_THAT(loader.assetURLs(kRelative, kName),
                ElementsAreArray(std::vector<std::string>{
                    "/opt/a/b/c/d/e/f/g/bin" + r, "/opt/a/b/c/d/e/f/g/bin" + u,
                    "/opt/a/b/c/d/e/f/g" + r, "/opt/a/b/c/d/e/f/g" + u,
                    "/opt/a/b/c/d/e/f" + r, "/opt/a/b/c/d/e/f" + u,
                    "/opt/a/b/c/d/e" + r, "/opt/a/b/c/d/e" + u,
                    "/opt/a/b/c/d" + r, "/opt/a/b/c/d" + u,
                    "/opt/a/b/c" + r, "/opt/a/b/c" + u,
                    "/opt/a/b" + r, "/opt/a/b" + u,
                    "/opt/a/b/c/d/e/f/g/bin/widget-check.svg",
                    "/home/user" + r,
                    "/home/user/native/widget-check.svg",
                }));
}

TEST_F(AssetLoaderTest, CandidatesAreStandardisedAndLaterDuplicatesDropped) {
    // Near the root the upward walk repeats "/"; the working directory repeats
    // the executable's directory.
    tree.setProcessPaths("/x/./y/../app//QuenbryWidget", "/x/app/");
    EXPECT_THAT(loader.assetURLs("./icons/../icons/a.png", "a.png"),
                ElementsAre("/x/app/icons/a.png", "/x/app/app.asar.unpacked/icons/a.png", "/x/icons/a.png",
                            "/x/app.asar.unpacked/icons/a.png", "/icons/a.png", "/app.asar.unpacked/icons/a.png",
                            "/x/app/a.png", "/x/app/native/a.png"));
}

// The only copy sits under /Host/Contents, two levels above bin, in the app.asar.unpacked form, so
// the loader has to reach that variant to succeed.
TEST_F(AssetLoaderTest, FindsAnAssetOnlyUnderAppAsarUnpackedTwoLevelsAboveTheExecutable) {
    tree.setProcessPaths("/Host/Contents/Resources/bin/QuenbryWidget", "/tmp");
    tree.writeFile("/Host/Contents/app.asar.unpacked/" + kRelative, kSvg);
    auto image = loader.loadImage(kRelative, kName);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    // The decoded pixel carries the SVG fill with a fully opaque top byte.
    EXPECT_EQ(image->pixels[0], 0xFF00FF00u);
}

// The first candidate exists but cannot be decoded, so the loader keeps searching until the
// working-directory copy decodes. The first and last recorded reads show both ends of that search.
TEST_F(AssetLoaderTest, LoadImageSkipsCandidatesThatAreNotImages) {
    tree.setProcessPaths("/app/bin/QuenbryWidget", "/work");
    tree.writeFile("/app/bin/" + kRelative, "not an image");
    tree.writeFile("/work/" + kRelative, kSvg);
    auto image = loader.loadImage(kRelative, kName);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(files.reads.front(), "/app/bin/" + kRelative);
    EXPECT_EQ(files.reads.back(), "/work/" + kRelative);
}

// With nothing on disk, each loader reads every one of its candidates once; both lists have the
// same length for these paths, hence twice the count.
TEST_F(AssetLoaderTest, NothingFoundGivesNoImageAndNoAnimation) {
    tree.setProcessPaths("/app/bin/QuenbryWidget", "/work");
    EXPECT_FALSE(loader.loadImage(kRelative, kName).has_value());
    EXPECT_FALSE(loader.loadAnimation("resources/icons/gif-widgets/idle-hover.gif", "idle-hover.gif").has_value());
    EXPECT_EQ(files.reads.size(), 2 * loader.assetURLs(kRelative, kName).size());
}

// Only the working directory's native folder holds the GIF, reached through the bare-name
// candidate.
TEST_F(AssetLoaderTest, LoadAnimationDecodesGifFramesWithTheirDelays) {
    tree.setProcessPaths("/app/bin/QuenbryWidget", "/work");
    auto frame = [](std::optional<int> delay, std::uint8_t index) {
        GifFrameSpec f{0, 0, 2, 2, std::vector<std::uint8_t>(4, index)};
        f.delayCentiseconds = delay;
        return f;
    };
    // Delays in centiseconds map to seconds: 7 gives 0.07 and 250 gives 2.5. Zero, 1 (0.01 s,
    // below the cut-off) and a missing delay all become the 0.1 default. Palette index 0 is the
    // first colour and index 1 the second.
    const auto gif = quenbry::testing::writeGif(2, 2, {0xFF0000, 0x0000FF},
                                                {frame(7, 0), frame(0, 1), frame(1, 0), frame(std::nullopt, 1), frame(250, 0)});
    tree.writeFile("/work/native/idle-hover.gif", std::string(gif.begin(), gif.end()));
    auto animation = loader.loadAnimation("resources/icons/gif-widgets/idle-hover.gif", "idle-hover.gif");
    ASSERT_TRUE(animation.has_value());
    ASSERT_EQ(animation->frames.size(), 5u);
    EXPECT_THAT(animation->delays, ElementsAre(0.07, 0.1, 0.1, 0.1, 2.5));
    // Decoded frames add a fully opaque top byte to each palette colour.
    EXPECT_EQ(animation->frames[0].pixels[0], 0xFFFF0000u);
    EXPECT_EQ(animation->frames[1].pixels[3], 0xFF0000FFu);
}

TEST_F(AssetLoaderTest, AStillImageIsAnAnimationOfOneFrameWithTheDefaultDelay) {
    // An empty working directory still lets the candidate beside the executable be found.
    tree.setProcessPaths("/app/QuenbryWidget", "");
    tree.writeFile("/app/" + kRelative, kSvg);
    auto animation = loader.loadAnimation(kRelative, kName);
    ASSERT_TRUE(animation.has_value());
    EXPECT_EQ(animation->frames.size(), 1u);
    EXPECT_THAT(animation->delays, ElementsAre(0.1));
}

// The unclamped delay wins when it is usable, as in 0.02 over 0.5. An unclamped 0 falls back to
// the plain delay, and a missing delay uses 0.1. 0.011 is kept but 0.0109 becomes 0.1, so the
// cut-off lies between them. A NaN unclamped delay gives 0.1, not the plain 0.2.
TEST(AssetLoaderFrameDelay, PrefersTheUnclampedDelayAndReplacesMissingOrTinyOnes) {
    struct Case {
        std::optional<double> delay;
        std::optional<double> unclamped;
        double expected;
    };
    const Case cases[] = {
        {0.5, 0.02, 0.02},          {0.5, std::nullopt, 0.5}, {std::nullopt, std::nullopt, 0.1},
        {0.1, 0.0, 0.1},            {0.011, std::nullopt, 0.011}, {0.0109, std::nullopt, 0.1},
        {0.2, std::nan(""), 0.1},
    };
    for (const Case& c : cases) {
        // The frame's image is left empty, because frameDelay reads only the two delay fields.
        platform::AnimationFrame frame{{}, c.delay, c.unclamped};
        EXPECT_DOUBLE_EQ(widget::AssetLoader::frameDelay(frame), c.expected)
            << "delay " << c.delay.value_or(-1) << " unclamped " << c.unclamped.value_or(-1);
    }
}

} // namespace
