#pragma once

#include <cairo.h>
#include <wayland-client.h>

#include <cstddef>
#include <memory>

namespace quenbry::platform::wayland {

// One frame's pixels in memory shared with the compositor (premultiplied
// ARGB, which is cairo's ARGB32), busy from attach until the compositor
// releases it.
class ShmBuffer {
public:
    // Null when the memory cannot be had.
    static std::unique_ptr<ShmBuffer> make(wl_shm* shm, int width, int height);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }
    bool busy() const { return busy_; }
    // Cairo draws into the shared memory through this surface.
    cairo_surface_t* cairoSurface() const { return cairo_; }
    // Attaches the buffer to `surface` (the caller commits); busy until released.
    void attach(wl_surface* surface);

private:
    ShmBuffer(int width, int height) : width_(width), height_(height) {}
    static void release(void* data, wl_buffer*);
    static const wl_buffer_listener kListener;

    int width_;
    int height_;
    std::size_t size_ = 0;
    void* data_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    cairo_surface_t* cairo_ = nullptr;
    bool busy_ = false;
};

} // namespace quenbry::platform::wayland
