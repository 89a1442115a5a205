/*
 * Decodes GIF bytes held in memory with giflib into fully composited frames. decodeGif opens the
 * data through readBytes over a Reader, then walks the records: an extension record may set a
 * pending graphic control block, and an image record is read into an index raster, undoing
 * interlacing, and drawn by a Compositor. The Compositor keeps one canvas across frames and
 * applies each image's disposal after snapshotting it. A failed read or an exceeded limit ends the
 * walk, keeping the frames already decoded.
 */
#include "GifDecoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quenbry::platform::linuxos {

namespace {

// Bounds that keep a hostile file from claiming gigabytes: a 4096 x 4096
// canvas, and 64 Mi decoded pixels (256 MiB) over all frames.
constexpr long kMaxCanvasPixels = 4096L * 4096L;
// Counted per frame as a whole canvas, so a 4096 x 4096 canvas allows four frames (16 Mi each) and
// a fifth stops decoding.
constexpr long kMaxTotalPixels = 64L * 1024L * 1024L;

// offset is the next unread byte and never passes bytes.size(), because readBytes clamps each
// read.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

// Copies at most the bytes left and returns the count, so a short file reads short, e.g. 10 bytes
// left and 16 wanted copies 10; a negative request copies nothing.
int readBytes(GifFileType* gif, GifByteType* out, int wanted) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)), reader->bytes.size() - reader->offset);
    if (count > 0) {
        std::memcpy(out, reader->bytes.data() + reader->offset, count);
    }
    reader->offset += count;
    return static_cast<int>(count);
}

// Lets the unique_ptr close the file on every return path; the close error is ignored.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Reads one image's indices row by row, undoing GIF interlacing.
bool readRaster(GifFileType* gif, int width, int height, bool interlaced, std::vector<GifByteType>& raster) {
    // Sized in size_t so width times height cannot overflow int; rows left unread stay zero.
    raster.assign(static_cast<std::size_t>(width) * height, 0);
    auto readRow = [&](int y) { return DGifGetLine(gif, raster.data() + static_cast<std::size_t>(y) * width, width) == GIF_OK; };
    if (!interlaced) {
        for (int y = 0; y < height; ++y) {
            if (!readRow(y)) {
                return false;
            }
        }
        return true;
    }
    // The four GIF interlace passes: for height 10 rows are read in the order 0, 8, 4, 2, 6, 1, 3,
    // 5, 7, 9.
    constexpr int offsets[] = {0, 4, 2, 1};
    constexpr int steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int y = offsets[pass]; y < height; y += steps[pass]) {
            if (!readRow(y)) {
                return false;
            }
        }
    }
    return true;
}

// The canvas holds ARGB pixels, 0 being fully transparent, and persists between draws so each
// frame builds on the one before.
class Compositor {
public:
    Compositor(int width, int height) : width_(width), height_(height), canvas_(static_cast<std::size_t>(width) * height, 0) {}

    // Draws one image onto the canvas and returns the composited frame; then
    // applies the image's disposal for the next frame.
    Image draw(const GifImageDesc& desc, const ColorMapObject& colors, const std::vector<GifByteType>& raster,
               const GraphicsControlBlock& control) {
        std::vector<std::uint32_t> saved;
        // Snapshot taken before drawing so DISPOSE_PREVIOUS can restore the canvas as it was
        // before this image.
        if (control.DisposalMode == DISPOSE_PREVIOUS) {
            saved = canvas_;
        }
        forEachCanvasPixel(desc, [&](std::size_t canvasIndex, std::size_t rasterIndex) {
            const int index = raster[rasterIndex];
            // A transparent or out-of-range index leaves the canvas pixel as it was, showing what
            // lies beneath.
            if (index == control.TransparentColor || index >= colors.ColorCount) {
                return;
            }
            const GifColorType& c = colors.Colors[index];
            // Opaque pixel: red 0x12, green 0x34, blue 0x56 gives 0xFF123456.
            canvas_[canvasIndex] = 0xFF000000u | (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
        });
        // The frame is copied before disposal, so disposal affects only later frames.
        Image frame{width_, height_, canvas_};
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            // Background disposal clears only this image's rectangle, to transparent rather than a
            // background colour.
            forEachCanvasPixel(desc, [&](std::size_t canvasIndex, std::size_t) { canvas_[canvasIndex] = 0; });
        } else if (control.DisposalMode == DISPOSE_PREVIOUS) {
            canvas_ = std::move(saved);
        }
        return frame;
    }

private:
    // Visits the part of the image rectangle that lies on the canvas.
    template <typename Fn>
    void forEachCanvasPixel(const GifImageDesc& desc, Fn fn) const {
        // Rows below the canvas end the walk and columns past the right edge end the row, e.g.
        // canvas width 10 with Left 8 and Width 5 draws only raster columns 0 and 1.
        for (int y = 0; y < desc.Height; ++y) {
            const long cy = long(desc.Top) + y;
            if (cy >= height_) {
                break;
            }
            for (int x = 0; x < desc.Width; ++x) {
                const long cx = long(desc.Left) + x;
                if (cx >= width_) {
                    break;
                }
                fn(static_cast<std::size_t>(cy * width_ + cx), static_cast<std::size_t>(y) * desc.Width + x);
            }
        }
    }

    int width_;
    int height_;
    std::vector<std::uint32_t> canvas_;
};

// The control used when no graphic control block precedes an image: no disposal, no delay, no
// transparent index.
GraphicsControlBlock noControl() {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
    gcb.DelayTime = 0;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    return gcb;
}

// Reads the extension blocks of one record; keeps a graphic control block.
bool readExtension(GifFileType* gif, GraphicsControlBlock& control, bool& hasControl) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK) {
        return false;
    }
    // Only the graphic control extension is parsed; block[0] is the length byte and the data
    // follows. A block that fails to parse leaves the earlier control in place.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
        GraphicsControlBlock gcb = noControl();
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control = gcb;
            hasControl = true;
        }
    }
    // The remaining sub-blocks are read through until block is null, so the reader reaches the
    // next record.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::vector<AnimationFrame>> decodeGif(std::span<const std::uint8_t> bytes, bool firstFrameOnly) {
    Reader reader{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, readBytes, &error));
    // A non-positive or oversized canvas is rejected before anything is allocated.
    if (!gif || gif->SWidth <= 0 || gif->SHeight <= 0 || long(gif->SWidth) * gif->SHeight > kMaxCanvasPixels) {
        return std::nullopt;
    }
    Compositor compositor(gif->SWidth, gif->SHeight);
    std::vector<AnimationFrame> frames;
    // The graphic control block applies to the next image only.
    GraphicsControlBlock control = noControl();
    bool hasControl = false;
    std::vector<GifByteType> raster;
    long totalPixels = 0;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) {
            break; // cut short: keep what decoded
        }
        if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            if (!readExtension(gif.get(), control, hasControl)) {
                break;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif.get()) != GIF_OK) {
            break;
        }
        const GifImageDesc desc = gif->Image;
        // The image's own colour map wins over the global one; with neither, decoding stops.
        const ColorMapObject* colors = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        totalPixels += long(gif->SWidth) * gif->SHeight;
        if (desc.Width <= 0 || desc.Height <= 0 || long(desc.Width) * desc.Height > kMaxCanvasPixels ||
            totalPixels > kMaxTotalPixels || colors == nullptr ||
            !readRaster(gif.get(), desc.Width, desc.Height, desc.Interlace, raster)) {
            break;
        }
        AnimationFrame frame{compositor.draw(desc, *colors, raster, control), std::nullopt, std::nullopt};
        // A DelayTime of 7 gives a delay of 0.07 seconds; with no control block both delays stay
        // nullopt.
        if (hasControl) {
            // GIF stores one delay, in hundredths of a second; report it as
            // both the delay and the unclamped delay.
            frame.delay = control.DelayTime / 100.0;
            frame.unclampedDelay = frame.delay;
        }
        control = noControl();
        hasControl = false;
        frames.push_back(std::move(frame));
        if (firstFrameOnly) {
            break;
        }
    }
    // Nothing decoded, even when the file simply ended early, gives nullopt.
    if (frames.empty()) {
        return std::nullopt;
    }
    return frames;
}

} // namespace quenbry::platform::linuxos
