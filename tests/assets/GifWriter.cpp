/*
 * Encodes frame specs into GIF bytes in memory for decoder tests. writeGif pads the palette to a
 * power of two and opens a giflib encoder whose output callback appends to a local vector. It
 * writes the screen descriptor, then for each frame an optional control extension, an image
 * descriptor and its rows in storage order. Any giflib failure throws std::runtime_error naming
 * the step, after the encoder and colour map are released.
 */
#include "GifWriter.h"

#include <gif_lib.h>

#include <stdexcept>

namespace quenbry::testing {

namespace {

int appendBytes(GifFileType* gif, const GifByteType* data, int length) {
    // UserData is the vector that writeGif hands to EGifOpen; returning the full length tells
    // giflib every byte was taken.
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

void check(int result, const char* what) {
    if (result != GIF_OK) {
        throw std::runtime_error(what);
    }
}

// Rows in the order GIF interlacing stores them.
std::vector<int> rowOrder(int height, bool interlaced) {
    std::vector<int> rows;
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            rows.push_back(y);
        }
        return rows;
    }
    // Interlaced rows are stored in four passes: every eighth row from 0, every eighth from 4,
    // every fourth from 2, then every second from 1. For height 10 the order is 0, 8, 4, 2, 6, 1,
    // 3, 5, 7, 9.
    const int offsets[] = {0, 4, 2, 1};
    const int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < height; y += steps[pass]) {
            rows.push_back(y);
        }
    }
    return rows;
}

} // namespace

std::vector<std::uint8_t> writeGif(int width, int height, const std::vector<std::uint32_t>& palette,
                                   const std::vector<GifFrameSpec>& frames) {
    std::vector<std::uint8_t> out;
    // Smallest power of two, at least 2, that holds the palette: 4 entries give 4, 5 give 8, and 0
    // or 1 give 2; unused slots stay black.
    int size = 2;
    while (size < static_cast<int>(palette.size())) {
        size *= 2;
    }
    std::vector<GifColorType> colors(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Each entry is read as 0xRRGGBB; the byte casts keep only the low 8 bits after each
        // shift.
        colors[i] = GifColorType{static_cast<GifByteType>(palette[i] >> 16), static_cast<GifByteType>(palette[i] >> 8),
                                 static_cast<GifByteType>(palette[i])};
    }
    ColorMapObject* map = GifMakeMapObject(size, colors.data());
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (gif == nullptr) {
        GifFreeMapObject(map);
        throw std::runtime_error("EGifOpen");
    }
    // Marks the file as GIF89, the version that defines the graphics control extension written
    // below.
    EGifSetGifVersion(gif, true);
    try {
        check(EGifPutScreenDesc(gif, width, height, 8, 0, map), "screen");
        for (const GifFrameSpec& frame : frames) {
            // The extension is written only when a delay is set, so disposal and transparentIndex
            // have no effect on frames without one.
            if (frame.delayCentiseconds) {
                GraphicsControlBlock gcb{};
                gcb.DisposalMode = frame.disposal;
                gcb.DelayTime = *frame.delayCentiseconds;
                gcb.TransparentColor = frame.transparentIndex;
                GifByteType extension[4];
                const std::size_t length = EGifGCBToExtension(&gcb, extension);
                check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), "gce");
            }
            // No local colour map is passed, so every frame uses the global palette given to the
            // screen descriptor.
            check(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr), "desc");
            // indices must hold width * height entries, with row y starting at y * width.
            for (int y : rowOrder(frame.height, frame.interlaced)) {
                std::vector<GifPixelType> row(frame.indices.begin() + static_cast<std::ptrdiff_t>(y) * frame.width,
                                              frame.indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * frame.width);
                check(EGifPutLine(gif, row.data(), frame.width), "line");
            }
        }
    } catch (...) {
        EGifCloseFile(gif, &error);
        GifFreeMapObject(map);
        throw;
    }
    // Closing writes the trailer through appendBytes, so out is complete only after this call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

} // namespace quenbry::testing
