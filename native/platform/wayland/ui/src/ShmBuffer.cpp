/*
 * Makes one frame buffer and frees it. The buffer's size comes from cairo's ARGB32 stride, and its
 * memory is an anonymous memory file mapped here and handed to the compositor as a one-buffer
 * pool. A cairo image surface over that mapping lets drawing land directly in the shared pixels.
 * The compositor's release event reaches the object through the listener data set in make, and
 * clears busy_, which attach sets.
 */
#include "ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace quenbry::platform::wayland {

const wl_buffer_listener ShmBuffer::kListener{&ShmBuffer::release};

std::unique_ptr<ShmBuffer> ShmBuffer::make(wl_shm* shm, int width, int height) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    // A width cairo cannot take gives a stride of -1, and a zero width gives 0. For example, width
    // 100 gives a stride of 400 bytes, so height 50 gives a size of 20000.
    if (stride <= 0 || height <= 0) {
        return nullptr;
    }
    std::unique_ptr<ShmBuffer> buffer(new ShmBuffer(width, height));
    buffer->size_ = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("quenbry-frame", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (ftruncate(fd, static_cast<off_t>(buffer->size_)) < 0) {
        close(fd);
        return nullptr;
    }
    void* data = mmap(nullptr, buffer->size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    buffer->data_ = data;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(buffer->size_));
    buffer->buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_ARGB8888);
    // Buffers made from a pool outlive the pool. Closing the fd leaves the mapping in place, since
    // mmap holds its own reference.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer->buffer_, &kListener, buffer.get());
    buffer->cairo_ = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), CAIRO_FORMAT_ARGB32, width, height, stride);
    return buffer;
}

// The cairo surface points into the mapping, so it goes first. The wl_buffer goes before the
// unmap, so no release arrives for this object afterwards. A buffer that make abandoned part-way
// has null members, and those steps are skipped.
ShmBuffer::~ShmBuffer() {
    if (cairo_ != nullptr) {
        cairo_surface_destroy(cairo_);
    }
    if (buffer_ != nullptr) {
        wl_buffer_destroy(buffer_);
    }
    if (data_ != nullptr) {
        munmap(data_, size_);
    }
}

void ShmBuffer::attach(wl_surface* surface) {
    wl_surface_attach(surface, buffer_, 0, 0);
    busy_ = true;
}

void ShmBuffer::release(void* data, wl_buffer*) { static_cast<ShmBuffer*>(data)->busy_ = false; }

} // namespace quenbry::platform::wayland
