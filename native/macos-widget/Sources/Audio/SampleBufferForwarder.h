#pragma once

#include "quenbry/platform/AudioInput.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace quenbry::widget {

// The capture session's buffer delegate: copies each captured buffer's bytes
// and hands them on. Runs on the capture sample queue.
class SampleBufferForwarder {
public:
    using PCMHandler = std::function<void(std::vector<std::uint8_t>)>;

    explicit SampleBufferForwarder(PCMHandler onPCM) : onPCM_(std::move(onPCM)) {}

    // Buffers without data or with no bytes are dropped, and so is one whose
    // copy cannot be made.
    void captureOutput(const platform::AudioSampleBuffer& buffer) const;

private:
    PCMHandler onPCM_;
};

} // namespace quenbry::widget
