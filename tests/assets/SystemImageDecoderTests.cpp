/*
 * Tests SystemImageDecoder on GIFs built by writeGif, PNGs rendered with cairo and inline SVG
 * text, comparing decoded pixels as 32-bit ARGB values. The GIF cases cover compositing across
 * frames, delays, interlacing, truncation and a refused canvas size. The rest cover PNG alpha, SVG
 * sizing, still images read as animations and bytes that are no image.
 */
#include "quenbry/platform/linux/SystemImageDecoder.h"

#include "GifWriter.h"

#include <cairo.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using namespace quenbry;
using quenbry::testing::GifFrameSpec;
using quenbry::testing::writeGif;
using ::testing::ElementsAre;

namespace {

// Expected pixels are ARGB with opaque alpha; kClear is a fully transparent pixel.
constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kClear = 0;
// Entries are 0xRRGGBB: index 0 red, 1 green, 2 blue, 3 black; four entries need no padding.
const std::vector<std::uint32_t> kPalette = {0xFF0000, 0x00FF00, 0x0000FF, 0x000000};

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// The default delay makes writeGif add a control extension, while std::nullopt leaves it out.
GifFrameSpec fullFrame(int w, int h, std::uint8_t index, std::optional<int> delay = 10, int disposal = 0) {
    GifFrameSpec f{0, 0, w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h, index)};
    f.delayCentiseconds = delay;
    f.disposal = disposal;
    return f;
}

// A 1x1 frame at (1, 1) on a 2x2 canvas.
GifFrameSpec cornerFrame(std::uint8_t index, int disposal, int transparent = -1) {
    GifFrameSpec f{1, 1, 1, 1, {index}};
    f.delayCentiseconds = 10;
    f.disposal = disposal;
    f.transparentIndex = transparent;
    return f;
}

std::vector<std::uint8_t> pngBytes(cairo_format_t format, int w, int h, double r, double g, double b, double a) {
    cairo_surface_t* surface = cairo_image_surface_create(format, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, r, g, b, a);
    // SOURCE replaces the surface contents instead of blending over them, so the alpha a is stored
    // as given.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::vector<std::uint8_t> out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

struct DecoderTest : ::testing::Test {
    platform::linuxos::SystemImageDecoder decoder;
};

TEST_F(DecoderTest, GifFramesAreCompositedWithDisposalAndTransparency) {
    // The corner is the last of the four row-major pixels. Frame 3 ends transparent there because
    // frame 2's disposal 3 restores the canvas after frame 1's disposal 2 cleared that pixel, and
    // frame 3 draws only its transparent index.
    const auto gif = writeGif(2, 2, kPalette,
                              {
                                  fullFrame(2, 2, 0),        // red everywhere
                                  cornerFrame(1, 2),         // green corner, then cleared (background)
                                  cornerFrame(2, 3),         // blue corner, then previous restored
                                  cornerFrame(3, 1, 3),      // transparent index: nothing drawn
                              });
    auto frames = decoder.decodeAnimation(gif);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 4u);
    EXPECT_THAT((*frames)[0].image.pixels, ElementsAre(kRed, kRed, kRed, kRed));
    EXPECT_THAT((*frames)[1].image.pixels, ElementsAre(kRed, kRed, kRed, kGreen));
    EXPECT_THAT((*frames)[2].image.pixels, ElementsAre(kRed, kRed, kRed, kBlue));
    EXPECT_THAT((*frames)[3].image.pixels, ElementsAre(kRed, kRed, kRed, kClear));
}

TEST_F(DecoderTest, GifDelaysAreReportedRawAndMissingWithoutAControlBlock) {
    const auto gif = writeGif(1, 1, kPalette, {fullFrame(1, 1, 0, 0), fullFrame(1, 1, 1, 3), fullFrame(1, 1, 2, std::nullopt)});
    auto frames = decoder.decodeAnimation(gif);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 3u);
    // A zero delay is reported as zero, and 3 centiseconds as 0.03 seconds.
    EXPECT_EQ((*frames)[0].delay, 0.0);
    EXPECT_EQ((*frames)[0].unclampedDelay, 0.0);
    EXPECT_EQ((*frames)[1].unclampedDelay, 0.03);
    EXPECT_FALSE((*frames)[2].delay.has_value());
    EXPECT_FALSE((*frames)[2].unclampedDelay.has_value());
}

TEST_F(DecoderTest, InterlacedGifRowsLandInPlace) {
    // Ten rows of width 1, sent by the writer in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9, so the
    // decoder must put each back at its own row; index 3 is opaque black.
    GifFrameSpec f{0, 0, 1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}};
    f.interlaced = true;
    auto image = decoder.decodeImage(writeGif(1, 10, kPalette, {f}));
    ASSERT_TRUE(image.has_value());
    EXPECT_THAT(image->pixels, ElementsAre(kRed, kGreen, kBlue, 0xFF000000u, kRed, kGreen, kBlue, 0xFF000000u, kRed, kGreen));
}

TEST_F(DecoderTest, StillImageOfAGifIsItsFirstFrame) {
    auto image = decoder.decodeImage(writeGif(2, 1, kPalette, {fullFrame(2, 1, 2), fullFrame(2, 1, 0)}));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 2);
    EXPECT_THAT(image->pixels, ElementsAre(kBlue, kBlue));
}

TEST_F(DecoderTest, TruncatedGifKeepsItsCompleteFramesOrFailsWithoutOne) {
    const auto gif = writeGif(4, 4, kPalette, {fullFrame(4, 4, 0), fullFrame(4, 4, 1)});
    const auto oneFrame = writeGif(4, 4, kPalette, {fullFrame(4, 4, 0)});
    // Cut inside the second frame: the first is still there.
    const std::vector<std::uint8_t> cut(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(oneFrame.size() + 4));
    auto frames = decoder.decodeAnimation(cut);
    ASSERT_TRUE(frames.has_value());
    EXPECT_EQ(frames->size(), 1u);
    // The signature and screen descriptor take 13 bytes and the four-colour palette 12 more, so 20
    // bytes end inside the palette, before any frame.
    const std::vector<std::uint8_t> header(gif.begin(), gif.begin() + 20);
    EXPECT_FALSE(decoder.decodeAnimation(header).has_value());
    EXPECT_FALSE(decoder.decodeImage(header).has_value());
}

TEST_F(DecoderTest, GifWithAnOversizedCanvasIsRefused) {
    auto gif = writeGif(1, 1, kPalette, {fullFrame(1, 1, 0)});
    // Bytes 6 to 9 are the little-endian canvas width and height after the six-byte signature.
    gif[6] = gif[7] = gif[8] = gif[9] = 0xFF; // logical screen 65535 x 65535
    EXPECT_FALSE(decoder.decodeAnimation(gif).has_value());
}

TEST_F(DecoderTest, PngDecodesToPremultipliedArgb) {
    auto opaque = decoder.decodeImage(pngBytes(CAIRO_FORMAT_RGB24, 3, 2, 0, 0, 1, 1));
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(opaque->width, 3);
    EXPECT_EQ(opaque->height, 2);
    EXPECT_EQ(opaque->pixels.size(), 6u);
    // The last of the 3 x 2 pixels; an RGB24 surface is opaque.
    EXPECT_EQ(opaque->pixels[5], kBlue);
    auto translucent = decoder.decodeImage(pngBytes(CAIRO_FORMAT_ARGB32, 1, 1, 1, 0, 0, 0.5));
    ASSERT_TRUE(translucent.has_value());
    // Half-transparent red decodes with alpha 0x80 and red 0x80 rather than 0xFF, which shows the
    // colour is premultiplied.
    EXPECT_EQ(translucent->pixels[0] >> 24, 0x80u);
    EXPECT_EQ((translucent->pixels[0] >> 16) & 0xFF, 0x80u);
}

TEST_F(DecoderTest, SvgTakesItsSizeFromWidthAndHeightOrTheViewBox) {
    struct Case {
        std::string svg;
        int width;
        int height;
    };
    // The second case puts leading bytes and spaces before the element and gives only a viewBox.
    // The third shows fractional sizes round up, with 2.5 x 1.2 becoming 3 x 2.
    const Case cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="5" height="2"><rect width="5" height="2" fill="red"/></svg>)", 5, 2},
        {"\xEF\xBB\xBF  <svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 8 6\"><rect width=\"8\" height=\"6\" fill=\"red\"/></svg>", 8, 6},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="2.5" height="1.2"><rect width="3" height="2" fill="red"/></svg>)", 3, 2},
    };
    for (const Case& c : cases) {
        auto image = decoder.decodeImage(bytesOf(c.svg));
        ASSERT_TRUE(image.has_value()) << c.svg;
        EXPECT_EQ(image->width, c.width) << c.svg;
        EXPECT_EQ(image->height, c.height) << c.svg;
        EXPECT_EQ(image->pixels[0], kRed) << c.svg;
    }
}

TEST_F(DecoderTest, BytesThatAreNoImageDecodeToNothing) {
    // A bare GIF signature, a PNG signature followed by junk, an unclosed svg tag and markup with
    // no svg element must all be refused by both entry points.
    const std::string inputs[] = {"", "hello", "GIF89a", "\x89PNG\r\n\x1a\n broken", "<svg", "<html><body/></html>"};
    for (const std::string& input : inputs) {
        EXPECT_FALSE(decoder.decodeImage(bytesOf(input)).has_value()) << input;
        EXPECT_FALSE(decoder.decodeAnimation(bytesOf(input)).has_value()) << input;
    }
}

TEST_F(DecoderTest, StillImagesAreSequencesOfOneFrameWithoutDelays) {
    // A still PNG read as an animation gives one frame with no delay.
    auto frames = decoder.decodeAnimation(pngBytes(CAIRO_FORMAT_RGB24, 1, 1, 0, 1, 0, 1));
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 1u);
    EXPECT_EQ((*frames)[0].image.pixels[0], kGreen);
    EXPECT_FALSE((*frames)[0].delay.has_value());
    EXPECT_FALSE((*frames)[0].unclampedDelay.has_value());
}

} // namespace
