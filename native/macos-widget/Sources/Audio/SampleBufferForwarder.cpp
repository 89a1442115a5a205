/*
 * Copies each non-empty captured buffer into a vector the handler owns and passes it on, dropping
 * the buffer when the allocation fails.
 */
#include "Audio/SampleBufferForwarder.h"

#include <new>

namespace quenbry::widget {

void SampleBufferForwarder::captureOutput(const platform::AudioSampleBuffer& buffer) const {
    if (buffer.data == nullptr || buffer.length < 1) {
        return;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(buffer.data, buffer.data + buffer.length);
    } catch (const std::bad_alloc&) {
        return;
    }
    onPCM_(std::move(bytes));
}

} // namespace quenbry::widget
