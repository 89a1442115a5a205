#include "Shared/AssetLoader.h"

#include "GifWriter.h"
#include "MemoryFileSystem.h"
#include "quenbry/platform/linux/SystemImageDecoder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace quenbry;
using quenbry::testing::GifFrameSpec;
using quenbry::testing::MemoryFileSystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

const std::string kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="3"><rect width="4" height="3" fill="#00ff00"/></svg>)";
const std::string kRelative = "resources/icons/widget-check.svg";
const std::string kName = "widget-check.svg";

struct AssetLoaderTest : ::testing::Test {
    MemoryFileSystem files;
    platform::linuxos::SystemImageDecoder decoder;
    widget::AssetLoader loader{files, decoder};
};

TEST_F(AssetLoaderTest, CandidatesWalkSevenDirectoriesUpThenBesideTheExecutableThenTheWorkingDirectory) {
    files.executable = "/opt/a/b/c/d/e/f/g/bin/QuenbryWidget";
    files.workingDirectory = "/home/user";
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
    files.executable = "/x/./y/../app//QuenbryWidget";
    files.workingDirectory = "/x/app/";
    EXPECT_THAT(loader.assetURLs("./icons/../icons/a.png", "a.png"),
                ElementsAre("/x/app/icons/a.png", "/x/app/app.asar.unpacked/icons/a.png", "/x/icons/a.png",
                            "/x/app.asar.unpacked/icons/a.png", "/icons/a.png", "/app.asar.unpacked/icons/a.png",
                            "/x/app/a.png", "/x/app/native/a.png"));
}

TEST_F(AssetLoaderTest, FindsAnAssetOnlyUnderAppAsarUnpackedTwoLevelsAboveTheExecutable) {
    files.executable = "/Host/Contents/Resources/bin/QuenbryWidget";
    files.workingDirectory = "/tmp";
    files.addFile("/Host/Contents/app.asar.unpacked/" + kRelative, kSvg);
    auto image = loader.loadImage(kRelative, kName);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(image->height, 3);
    EXPECT_EQ(image->pixels[0], 0xFF00FF00u);
}

TEST_F(AssetLoaderTest, LoadImageSkipsCandidatesThatAreNotImages) {
    files.executable = "/app/bin/QuenbryWidget";
    files.workingDirectory = "/work";
    files.addFile("/app/bin/" + kRelative, "not an image");
    files.addFile("/work/" + kRelative, kSvg);
    auto image = loader.loadImage(kRelative, kName);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 4);
    EXPECT_EQ(files.reads.front(), "/app/bin/" + kRelative);
    EXPECT_EQ(files.reads.back(), "/work/" + kRelative);
}

TEST_F(AssetLoaderTest, NothingFoundGivesNoImageAndNoAnimation) {
    files.executable = "/app/bin/QuenbryWidget";
    files.workingDirectory = "/work";
    EXPECT_FALSE(loader.loadImage(kRelative, kName).has_value());
    EXPECT_FALSE(loader.loadAnimation("resources/icons/gif-widgets/idle-hover.gif", "idle-hover.gif").has_value());
    EXPECT_EQ(files.reads.size(), 2 * loader.assetURLs(kRelative, kName).size());
}

TEST_F(AssetLoaderTest, LoadAnimationDecodesGifFramesWithTheirDelays) {
    files.executable = "/app/bin/QuenbryWidget";
    files.workingDirectory = "/work";
    auto frame = [](std::optional<int> delay, std::uint8_t index) {
        GifFrameSpec f{0, 0, 2, 2, std::vector<std::uint8_t>(4, index)};
        f.delayCentiseconds = delay;
        return f;
    };
    files.addFile("/work/native/idle-hover.gif",
                  quenbry::testing::writeGif(2, 2, {0xFF0000, 0x0000FF},
                                             {frame(7, 0), frame(0, 1), frame(1, 0), frame(std::nullopt, 1), frame(250, 0)}));
    auto animation = loader.loadAnimation("resources/icons/gif-widgets/idle-hover.gif", "idle-hover.gif");
    ASSERT_TRUE(animation.has_value());
    ASSERT_EQ(animation->frames.size(), 5u);
    EXPECT_THAT(animation->delays, ElementsAre(0.07, 0.1, 0.1, 0.1, 2.5));
    EXPECT_EQ(animation->frames[0].pixels[0], 0xFFFF0000u);
    EXPECT_EQ(animation->frames[1].pixels[3], 0xFF0000FFu);
}

TEST_F(AssetLoaderTest, AStillImageIsAnAnimationOfOneFrameWithTheDefaultDelay) {
    files.executable = "/app/QuenbryWidget";
    files.addFile("/app/" + kRelative, kSvg);
    auto animation = loader.loadAnimation(kRelative, kName);
    ASSERT_TRUE(animation.has_value());
    EXPECT_EQ(animation->frames.size(), 1u);
    EXPECT_THAT(animation->delays, ElementsAre(0.1));
}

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
        platform::AnimationFrame frame{{}, c.delay, c.unclamped};
        EXPECT_DOUBLE_EQ(widget::AssetLoader::frameDelay(frame), c.expected)
            << "delay " << c.delay.value_or(-1) << " unclamped " << c.unclamped.value_or(-1);
    }
}

} // namespace
