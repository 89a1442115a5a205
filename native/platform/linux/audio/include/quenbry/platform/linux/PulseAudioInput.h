#pragma once

#include "quenbry/platform/AudioInput.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>

namespace quenbry::platform::linuxos {

class PulseConnection;

// Microphones through PulseAudio: every source that is not the monitor of
// an output, named by its description; captures record 16 kHz s16le mono.
// A capture's source going away is a disconnection; a stream failure is a
// runtime error. There is no microphone permission on Linux: always
// authorized. Without a server there are no devices.
class PulseAudioInput final : public AudioInput {
public:
    explicit PulseAudioInput(runtime::MainLoop& mainLoop);
    ~PulseAudioInput() override;

    AudioAuthorizationStatus authorizationStatus() const override { return AudioAuthorizationStatus::authorized; }
    std::vector<AudioInputDevice> devices() const override;
    std::optional<AudioInputDevice> defaultDevice() const override;
    std::unique_ptr<AudioCaptureSession> makeSession(const AudioInputDevice& device, std::string& error) override;

private:
    std::shared_ptr<PulseConnection> connection() const;

    runtime::MainLoop& mainLoop_;
    mutable std::shared_ptr<PulseConnection> connection_;
};

} // namespace quenbry::platform::linuxos
