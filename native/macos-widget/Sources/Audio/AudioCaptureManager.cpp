/*
 * Runs microphone capture on the host's request. handleStart checks the request id, and start
 * replaces any running session with a new one. Samples leave the session's handler on the sample
 * queue, pass through the forwarder to the pipe writer, and each write's result is posted back to
 * the main loop. Every session gets a generation number; its callbacks carry that number and do
 * nothing once stopSession has bumped it. The started event waits for the first successful pipe
 * write. A capture that ends before any audio reached the pipe is therefore reported as an error,
 * and one that ends afterwards as stopped.
 */
#include "Audio/AudioCaptureManager.h"

#include "Shared/TextUtil.h"

#include <algorithm>
#include <cctype>

namespace quenbry::widget {

namespace {

std::string lowered(std::string text) {
    // Converting through unsigned char keeps std::tolower's behaviour defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

AudioCaptureManager::AudioCaptureManager(platform::AudioInput* audio, runtime::MainLoop& mainLoop, LogFn log,
                                         const PCMPipeWriter::Getenv& getenv)
    : audio_(audio), mainLoop_(mainLoop), log_(std::move(log)), pipe_(PCMPipeWriter::fromEnvironment(getenv)) {}

AudioCaptureManager::~AudioCaptureManager() {
    // Dropping self_ first makes every queued write completion and session notification find an
    // expired weak pointer, so none of them reaches this object during or after teardown.
    self_.reset();
    stopSession();
}

const char* AudioCaptureManager::wireCode(Failure code) {
    switch (code) {
    case Failure::permissionDenied: return "permission-denied";
    case Failure::noInputDevice: return "no-input-device";
    case Failure::engineFailed: return "engine-failed";
    }
    // Reached only for a value outside the three enumerators, which is reported as the generic
    // engine failure.
    return "engine-failed";
}

BridgeMessage AudioCaptureManager::bridgeMessage(const Event& event) {
    switch (event.kind) {
    case Event::Kind::started:
        return {"widget-bridge:audio-capture-started", Payload{{"requestId", event.requestId.value_or("")}}};
    case Event::Kind::stopped:
        return {"widget-bridge:audio-capture-stopped", std::nullopt};
    case Event::Kind::failed: {
        Payload payload{{"code", wireCode(event.code)}, {"message", event.message}};
        // A failure event may carry no request id; the payload then holds only the code and the
        // message.
        if (event.requestId) {
            payload["requestId"] = *event.requestId;
        }
        return {"widget-bridge:audio-capture-error", std::move(payload)};
    }
    }
    return {};
}

void AudioCaptureManager::setEventHandler(std::function<void(BridgeMessage)> handler) {
    if (!handler) {
        onEvent = nullptr;
        return;
    }
    // Each event is converted to its bridge message when it is delivered. An empty handler clears
    // onEvent, so later events are dropped.
    onEvent = [handler = std::move(handler)](Event event) { handler(bridgeMessage(event)); };
}

void AudioCaptureManager::handleStart(const BridgeMessage& message) {
    const std::string* requestId = message.payload ? stringField(*message.payload, "requestId") : nullptr;
    // A missing payload, a missing field and an empty string are all ignored here, and no error
    // event is sent.
    if (requestId == nullptr || requestId->empty()) {
        log_("AppDelegate", "audio capture start without a requestId, ignoring");
        return;
    }
    const std::string* label = stringField(*message.payload, "deviceLabel");
    start(*requestId, label ? std::optional<std::string>(*label) : std::nullopt);
}

void AudioCaptureManager::start(const std::string& requestId, const std::optional<std::string>& deviceLabel) {
    // Any capture already running is stopped silently and its request id forgotten, so a second
    // start replaces the first without a stopped event.
    stopSession();
    requestId_.reset();
    announced_ = false;
    std::optional<CaptureError> error;
    // When audio_ is null the permission check is skipped. startSession then fails with
    // engineFailed if there is no pipe, otherwise with noInputDevice, because captureDevice
    // returns nothing.
    if (audio_ != nullptr && audio_->authorizationStatus() != platform::AudioAuthorizationStatus::authorized) {
        // The widget never asks for the permission itself; the host does.
        error = CaptureError{Failure::permissionDenied, "Microphone access has not been granted"};
    } else {
        // isCapturing turns true here; the shared failure path below clears it again.
        requestId_ = requestId;
        error = startSession(deviceLabel);
        if (!error) {
            logLine("capture starting");
            return;
        }
    }
    // This is the shared cleanup for both failures: any half-built session is stopped, which also
    // bumps the generation, and then failed is reported with the caller's request id.
    stopSession();
    requestId_.reset();
    announced_ = false;
    logLine("capture failed to start: " + error->message);
    if (onEvent) {
        onEvent(Event::failed(requestId, error->code, error->message));
    }
}

std::optional<AudioCaptureManager::CaptureError> AudioCaptureManager::startSession(const std::optional<std::string>& deviceLabel) {
    // The checks run cheapest first: pipe, device, session creation, input and output, and finally
    // running. Each failure maps to its own code.
    if (!pipe_) {
        return CaptureError{Failure::engineFailed, "The widget was launched without an audio pipe"};
    }
    const auto device = captureDevice(deviceLabel);
    if (!device) {
        return CaptureError{Failure::noInputDevice, "No audio input device is available"};
    }
    std::string description;
    auto session = audio_->makeSession(*device, description);
    if (!session) {
        return CaptureError{Failure::engineFailed, description};
    }
    if (!session->canAddInputAndOutput()) {
        return CaptureError{Failure::engineFailed, "The audio input device cannot be captured"};
    }

    // The generation is bumped here as well as in stopSession. For example, start's stopSession
    // leaves the counter at 4, this session runs as 5, and the next stopSession makes it 6, after
    // which pending completions tagged 5 are ignored.
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<AudioCaptureManager*> weak = self_;
    PCMPipeWriter* pipe = pipe_.get();
    runtime::MainLoop* loop = &mainLoop_;
    // Each write carries the weak self pointer and the session's generation, so its result reaches
    // didWrite only while this manager exists and the session is current.
    auto forwarder = std::make_shared<SampleBufferForwarder>([pipe, loop, weak, generation](std::vector<std::uint8_t> bytes) {
        pipe->enqueue(std::move(bytes), [loop, weak, generation](bool ok) {
            loop->post([weak, generation, ok] {
                if (auto self = weak.lock()) {
                    (*self)->didWrite(generation, ok);
                }
            });
        });
    });
    session->setSampleHandler(sampleQueue_, [forwarder](const platform::AudioSampleBuffer& buffer) {
        forwarder->captureOutput(buffer);
    });
    // The session's notifications: a runtime failure ends the capture, a
    // disconnected device moves it to the default one. Both belong to this
    // session only (stopSession clears them along with the session).
    session->setRuntimeErrorHandler([weak, generation](const std::optional<std::string>& reason) {
        auto self = weak.lock();
        if (self && (*self)->generation_ == generation) {
            (*self)->endUnexpectedly(reason.value_or("The capture session failed"));
        }
    });
    session->setDisconnectHandler([weak, generation] {
        auto self = weak.lock();
        if (self && (*self)->generation_ == generation) {
            (*self)->continueOnDefaultDevice();
        }
    });
    // The session and forwarder are stored before startRunning, so when the session fails to run,
    // the caller's stopSession still stops and releases them.
    session_ = std::move(session);
    forwarder_ = std::move(forwarder);
    session_->startRunning();
    if (!session_->isRunning()) {
        return CaptureError{Failure::engineFailed, "The capture session did not start"};
    }
    return std::nullopt;
}

void AudioCaptureManager::stopSession() {
    ++generation_; // completions of the old session no longer match
    if (session_) {
        // The handlers are cleared before stopRunning, so no notification raised while the session
        // stops can call back into this object.
        session_->setRuntimeErrorHandler(nullptr);
        session_->setDisconnectHandler(nullptr);
        session_->stopRunning();
    }
    session_.reset();
    forwarder_.reset();
}

std::optional<platform::AudioInputDevice> AudioCaptureManager::captureDevice(const std::optional<std::string>& label) {
    if (audio_ == nullptr) {
        return std::nullopt;
    }
    // The label is matched exactly first, then by case-insensitive containment in either
    // direction. For example, " usb mic " trims to "usb mic", which matches "USB Mic Pro" in the
    // second pass. An empty or whitespace-only label goes straight to the default device.
    const std::string wanted = label ? trimWhitespace(*label) : std::string();
    if (!wanted.empty()) {
        const auto devices = audio_->devices();
        for (const auto& device : devices) {
            if (device.localizedName == wanted) {
                return device;
            }
        }
        const std::string needle = lowered(wanted);
        for (const auto& device : devices) {
            const std::string name = lowered(device.localizedName);
            // Empty device names are skipped, because an empty string is found inside every
            // needle.
            if (!name.empty() && (needle.find(name) != std::string::npos || name.find(needle) != std::string::npos)) {
                return device;
            }
        }
        logLine("requested input device not found, using the system default");
    }
    return audio_->defaultDevice();
}

void AudioCaptureManager::didWrite(std::uint64_t generation, bool ok) {
    if (generation != generation_ || !requestId_) {
        return; // a buffer of an earlier session
    }
    if (!ok) {
        endUnexpectedly("The audio pipe is closed");
        return;
    }
    // Only the first successful write of a request announces the start. announced_ also survives
    // continueOnDefaultDevice, so a device switch sends no second started event.
    if (!announced_) {
        announced_ = true;
        logLine("capture started");
        if (onEvent) {
            onEvent(Event::started(*requestId_));
        }
    }
}

void AudioCaptureManager::stop() {
    // Stopping with no capture active does nothing. Even when a capture is active, stop sends no
    // event.
    if (!requestId_) {
        return;
    }
    stopSession();
    requestId_.reset();
    announced_ = false;
    logLine("capture stopped");
}

void AudioCaptureManager::stopForTermination() {
    // Unlike stop, this runs with or without an active capture and writes no log line; it also
    // sends no event.
    stopSession();
    requestId_.reset();
    announced_ = false;
}

void AudioCaptureManager::endUnexpectedly(const std::string& message) {
    if (!requestId_) {
        return;
    }
    // Both values are copied first, because stopSession and the resets below clear them.
    const bool wasAnnounced = announced_;
    const std::string id = *requestId_;
    stopSession();
    requestId_.reset();
    announced_ = false;
    logLine("capture ended: " + message);
    if (!onEvent) {
        return;
    }
    onEvent(wasAnnounced ? Event::stopped() : Event::failed(id, Failure::engineFailed, message));
}

void AudioCaptureManager::continueOnDefaultDevice() {
    if (!requestId_) {
        return;
    }
    logLine("the audio input device was disconnected, continuing on the system default");
    stopSession();
    // The request id and the announced mark are kept, so capture carries on under the same
    // request. Only if the restart fails does the capture end, reported as stopped if it was
    // already announced and as failed otherwise.
    if (auto error = startSession(std::nullopt)) {
        endUnexpectedly("Could not resume after the audio input device was disconnected: " + error->message);
    }
}

void AudioCaptureManager::waitForPendingWrites() {
    // The sample queue is drained first, so every captured buffer has been handed to the pipe
    // writer before the pipe itself is drained.
    sampleQueue_.drain();
    if (pipe_) {
        pipe_->drain();
    }
}

} // namespace quenbry::widget
