#pragma once

#include "quenbry/runtime/SerialQueue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform {

// Microphone permission, in the product's numbering.
enum class AudioAuthorizationStatus : int { notDetermined = 0, restricted = 1, denied = 2, authorized = 3 };

// An audio input device as the system lists it.
struct AudioInputDevice {
    std::string uniqueId;      // stable while the device is connected
    std::string localizedName; // what the user sees; may be empty

    bool operator==(const AudioInputDevice&) const = default;
};

// One captured buffer as the session hands it over: signed 16-bit
// little-endian mono samples at 16,000 Hz. The bytes are valid only during
// the call; `data` may be null (a buffer without a data block).
struct AudioSampleBuffer {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
};

// A capture session on one device, built stopped. Control calls (start,
// stop, handlers) come from the main thread.
class AudioCaptureSession {
public:
    using SampleHandler = std::function<void(const AudioSampleBuffer&)>;
    // A failure while running; the description is absent when the system
    // gives none. Delivered on the main loop.
    using RuntimeErrorHandler = std::function<void(const std::optional<std::string>& description)>;
    // The device went away. Delivered on the main loop.
    using DisconnectHandler = std::function<void()>;

    virtual ~AudioCaptureSession() = default;

    // Whether the device input and a 16 kHz s16le mono output can be added.
    virtual bool canAddInputAndOutput() const = 0;
    // Every buffer is handed to `handler` on `queue`, in capture order. The
    // queue outlives the session's last buffer (the caller owns both).
    virtual void setSampleHandler(runtime::SerialQueue& queue, SampleHandler handler) = 0;
    virtual void setRuntimeErrorHandler(RuntimeErrorHandler handler) = 0;
    virtual void setDisconnectHandler(DisconnectHandler handler) = 0;

    virtual void startRunning() = 0;
    virtual bool isRunning() const = 0;
    // No buffer and no handler call is started after this returns; buffers
    // already submitted to the queue still run there.
    virtual void stopRunning() = 0;
};

// The microphones of the machine. Called on the main thread.
class AudioInput {
public:
    virtual ~AudioInput() = default;

    // The permission state now; never asks the user.
    virtual AudioAuthorizationStatus authorizationStatus() const = 0;
    // The audio input devices (microphones and external inputs), in the
    // system's order.
    virtual std::vector<AudioInputDevice> devices() const = 0;
    // The system's default input; none when there is no device at all.
    virtual std::optional<AudioInputDevice> defaultDevice() const = 0;
    // A session capturing `device`, or null with `error` set to the system's
    // description when the device cannot be opened.
    virtual std::unique_ptr<AudioCaptureSession> makeSession(const AudioInputDevice& device, std::string& error) = 0;
};

} // namespace quenbry::platform
