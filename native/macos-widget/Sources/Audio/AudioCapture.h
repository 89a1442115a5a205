#pragma once

#include "Bridge/BridgeMessage.h"

#include <functional>

namespace quenbry::widget {

// Microphone capture into the audio pipe, started and stopped by the host.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    // Capture events ("audio-capture-started", "-stopped", "-error") to report.
    virtual void setEventHandler(std::function<void(BridgeMessage)> handler) = 0;
    virtual void handleStart(const BridgeMessage& message) = 0;
    virtual void stop() = 0;
    virtual bool isCapturing() const = 0;
    // Stops a running capture and forgets its request id and announced mark.
    virtual void stopForTermination() = 0;
};

} // namespace quenbry::widget
