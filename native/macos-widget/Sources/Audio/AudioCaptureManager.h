#pragma once

#include "Audio/AudioCapture.h"
#include "Audio/PCMPipeWriter.h"
#include "Audio/SampleBufferForwarder.h"
#include "Shared/Log.h"

#include "quenbry/platform/AudioInput.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/SerialQueue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenbry::widget {

// Captures the microphone into the audio pipe while the host wants it: one
// capture per request id, reported with started, stopped and error events.
// Control and events run on the main thread; buffers are copied on the
// sample queue and written on the pipe writer's queue, in capture order.
class AudioCaptureManager final : public AudioCapture {
public:
    enum class Failure { permissionDenied, noInputDevice, engineFailed };

    struct Event {
        enum class Kind { started, failed, stopped };
        Kind kind = Kind::stopped;
        std::optional<std::string> requestId;
        Failure code = Failure::engineFailed;
        std::string message;

        static Event started(std::string id) { return {Kind::started, std::move(id), Failure::engineFailed, {}}; }
        static Event failed(std::optional<std::string> id, Failure code, std::string message) {
            return {Kind::failed, std::move(id), code, std::move(message)};
        }
        static Event stopped() { return {}; }
        bool operator==(const Event&) const = default;
    };

    struct CaptureError {
        Failure code;
        std::string message;
    };

    // `audio` may be null (no microphones on this platform). The pipe writer
    // is made now, from "WIDGET_AUDIO_PIPE_FD" as `getenv` reads it.
    AudioCaptureManager(platform::AudioInput* audio, runtime::MainLoop& mainLoop, LogFn log,
                        const PCMPipeWriter::Getenv& getenv);
    ~AudioCaptureManager() override;

    // Receives every capture event, on the main thread.
    std::function<void(Event)> onEvent;

    void start(const std::string& requestId, const std::optional<std::string>& deviceLabel);

    // AudioCapture
    void setEventHandler(std::function<void(BridgeMessage)> handler) override;
    void handleStart(const BridgeMessage& message) override;
    void stop() override;
    bool isCapturing() const override { return requestId_.has_value(); }
    void stopForTermination() override;

    // The bridge message an event goes out as.
    static BridgeMessage bridgeMessage(const Event& event);
    static const char* wireCode(Failure code);

    bool hasPipe() const { return pipe_ != nullptr; }
    const PCMPipeWriter* pipe() const { return pipe_.get(); }
    std::uint64_t generation() const { return generation_; }
    bool announced() const { return announced_; }
    const std::optional<std::string>& requestId() const { return requestId_; }
    // Waits until every buffer captured so far has been copied and written
    // (or has failed); their completions are then posted to the main loop.
    void waitForPendingWrites();

private:
    std::optional<CaptureError> startSession(const std::optional<std::string>& deviceLabel);
    void stopSession();
    std::optional<platform::AudioInputDevice> captureDevice(const std::optional<std::string>& label);
    void didWrite(std::uint64_t generation, bool ok);
    void endUnexpectedly(const std::string& message);
    void continueOnDefaultDevice();
    void logLine(std::string_view message) const { log_("AudioCapture", message); }

    platform::AudioInput* audio_;
    runtime::MainLoop& mainLoop_;
    LogFn log_;
    std::unique_ptr<PCMPipeWriter> pipe_;
    runtime::SerialQueue sampleQueue_{"com.quenbry.widget.audio-capture"}; // after pipe_: drained while it exists
    std::unique_ptr<platform::AudioCaptureSession> session_;               // after the queue: stopped first
    std::shared_ptr<SampleBufferForwarder> forwarder_;
    std::optional<std::string> requestId_;
    bool announced_ = false;
    std::uint64_t generation_ = 0;
    // Held weakly by completions and notifications, which do nothing once it is gone.
    std::shared_ptr<AudioCaptureManager*> self_ = std::make_shared<AudioCaptureManager*>(this);
};

} // namespace quenbry::widget
