#pragma once

#include "quenbry/platform/AudioInput.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFacility.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

// What a simulated microphone hears, as 16 kHz 16-bit mono samples. A
// recording (from a WAV file) is followed by silence; generators go on for
// ever.
struct MicrophoneSignal {
    enum class Kind { recording, ramp, sine, silence };
    Kind kind = Kind::silence;
    std::string wavPath;                                            // recording: the file it was read from
    std::shared_ptr<const std::vector<std::int16_t>> samples;       // recording
    double frequency = 440;                                         // sine, Hz
    double amplitude = 0.5;                                         // sine, 0..1 of full scale

    // The sample at `index` (counted from the start of a capture).
    std::int16_t sample(std::uint64_t index) const;
};

// Largest WAV file a microphone reads (about 35 minutes of its format).
inline constexpr std::uintmax_t kMaxMicrophoneWavBytes = 64u << 20;

// Reads a RIFF WAV file of 16-bit PCM, mono, 16,000 Hz: a regular file of at
// most kMaxMicrophoneWavBytes. Throws SimError (prefixed with `path`, the
// JSON pointer naming the file) otherwise.
std::vector<std::int16_t> readMicrophoneWav(const std::string& file, const std::string& path);

// Simulated microphones: facility "microphones", commands "add-microphone",
// "remove-microphone" (a disconnection), "microphone-error" (a runtime
// failure of the captures on a device) and "set-microphones". A capture
// delivers `bufferFrames` samples per buffer, one buffer every
// bufferFrames / 16000 s of world time, from the first sample of the
// device's signal.
class SimMicrophones final : public AudioInput, public SimFacility {
public:
    struct Device {
        std::string name;
        MicrophoneSignal signal;
        std::optional<std::string> failToOpen; // opening fails with this description
        bool cannotCapture = false;            // the input or output cannot be added
        bool notRunning = false;               // starting leaves the session stopped
    };

    explicit SimMicrophones(SimDesktop& desktop);
    ~SimMicrophones() override;

    void setAuthorization(AudioAuthorizationStatus status) { authorization_ = status; }
    void setBufferFrames(int frames) { bufferFrames_ = frames; }
    // Adds or replaces the device with that name.
    void addDevice(Device device);
    // Disconnects the device: its captures stop and report it. False when unknown.
    bool removeDevice(const std::string& name);
    // Fails every capture on the device with `description`. Returns how many.
    int failCaptures(const std::string& name, const std::optional<std::string>& description);
    // Without a name the first device is the default.
    void setDefault(std::optional<std::string> name) { defaultName_ = std::move(name); }
    // Captures running now (all devices).
    int runningCaptures() const;

    // AudioInput
    AudioAuthorizationStatus authorizationStatus() const override { return authorization_; }
    std::vector<AudioInputDevice> devices() const override;
    std::optional<AudioInputDevice> defaultDevice() const override;
    std::unique_ptr<AudioCaptureSession> makeSession(const AudioInputDevice& device, std::string& error) override;

    // SimFacility
    std::string name() const override { return "microphones"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override {
        return {"add-microphone", "remove-microphone", "microphone-error", "set-microphones"};
    }
    Json handle(const std::string& op, const Json& request) override;

    struct Capture; // one running session's shared state

private:
    const Device* find(const std::string& name) const;
    void tick(const std::shared_ptr<Capture>& capture);
    void forget();

    SimDesktop& desktop_;
    AudioAuthorizationStatus authorization_ = AudioAuthorizationStatus::authorized;
    std::vector<Device> devices_;
    std::optional<std::string> defaultName_;
    int bufferFrames_ = 1600;
    std::vector<std::weak_ptr<Capture>> captures_;
    std::shared_ptr<SimMicrophones*> self_ = std::make_shared<SimMicrophones*>(this);
};

std::string toString(AudioAuthorizationStatus status);

} // namespace quenbry::platform::sim
