#pragma once

#include "PulseConnection.h"

#include "quenbry/platform/AudioInput.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// A record stream on one PulseAudio source, on a connection of its own (so
// that its source-removal subscription is its own too).
class PulseCaptureSession final : public AudioCaptureSession {
public:
    PulseCaptureSession(std::shared_ptr<PulseConnection> connection, runtime::MainLoop& mainLoop, std::string sourceName);
    ~PulseCaptureSession() override;

    bool canAddInputAndOutput() const override { return true; }
    void setSampleHandler(runtime::SerialQueue& queue, SampleHandler handler) override;
    void setRuntimeErrorHandler(RuntimeErrorHandler handler) override;
    void setDisconnectHandler(DisconnectHandler handler) override;
    void startRunning() override;
    bool isRunning() const override;
    void stopRunning() override;

    struct State;

private:
    std::shared_ptr<PulseConnection> connection_;
    std::shared_ptr<State> state_;
};

} // namespace quenbry::platform::linuxos
