#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform {

// Raw authorization status values; a backend may report values outside 0..3.
using SpeechAuthorizationStatus = int;
inline constexpr SpeechAuthorizationStatus kSpeechAuthorizationNotDetermined = 0;
inline constexpr SpeechAuthorizationStatus kSpeechAuthorizationDenied = 1;
inline constexpr SpeechAuthorizationStatus kSpeechAuthorizationRestricted = 2;
inline constexpr SpeechAuthorizationStatus kSpeechAuthorizationAuthorized = 3;

enum class SpeechTaskHint : int { unspecified = 0, dictation = 1, search = 2, confirmation = 3 };

// Common PCM sample formats (the product's numbering: 1 is 32-bit float).
enum class PcmCommonFormat : int { other = 0, float32 = 1, float64 = 2, int16 = 3, int32 = 4 };

struct PcmAudioFormat {
    PcmCommonFormat commonFormat = PcmCommonFormat::float32;
    double sampleRate = 16000.0;
    std::uint32_t channels = 1;
    bool interleaved = false;
};

// One mono float buffer: capacity fixed at creation, the valid part is
// frameLength frames of floatChannelData.
class PcmBuffer {
public:
    PcmBuffer(PcmAudioFormat format, std::uint32_t frameCapacity)
        : format_(format), samples_(frameCapacity) {}

    const PcmAudioFormat& format() const { return format_; }
    std::uint32_t frameCapacity() const { return static_cast<std::uint32_t>(samples_.size()); }
    std::uint32_t frameLength() const { return frameLength_; }
    // Clamped to the capacity.
    void setFrameLength(std::uint32_t frames) { frameLength_ = frames < frameCapacity() ? frames : frameCapacity(); }
    float* floatChannelData() { return samples_.data(); }
    const float* floatChannelData() const { return samples_.data(); }

private:
    PcmAudioFormat format_;
    std::vector<float> samples_;
    std::uint32_t frameLength_ = 0;
};

struct SpeechRecognitionResult {
    std::string formattedString; // the best transcription
    bool isFinal = false;
};

struct SpeechRecognitionError {
    std::string localizedDescription;
};

// Called on the main loop, any number of times, with a result, an error or both.
using SpeechResultHandler =
    std::function<void(const std::optional<SpeechRecognitionResult>&, const std::optional<SpeechRecognitionError>&)>;

// A request fed with audio buffers as they arrive.
class SpeechAudioBufferRequest {
public:
    virtual ~SpeechAudioBufferRequest() = default;
    virtual void setShouldReportPartialResults(bool on) = 0;
    virtual void setTaskHint(SpeechTaskHint hint) = 0;
    // The request takes the buffer over.
    virtual void appendAudioPcmBuffer(std::unique_ptr<PcmBuffer> buffer) = 0;
    // No more audio follows; the recogniser then delivers its final result
    // (which may never come).
    virtual void endAudio() = 0;
};

class SpeechRecognitionTask {
public:
    virtual ~SpeechRecognitionTask() = default;
    // Stops the task; a backend may still deliver results it had queued.
    virtual void cancel() = 0;
};

class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    virtual std::shared_ptr<SpeechRecognitionTask> recognitionTask(std::shared_ptr<SpeechAudioBufferRequest> request,
                                                                   SpeechResultHandler handler) = 0;
};

// The language subtag of a locale identifier, lower-cased: "en" for "en-US",
// "en_GB.UTF-8" and "EN". Backends use it to decide which locales they serve.
inline std::string localeLanguageCode(std::string_view identifier) {
    std::string code;
    for (char c : identifier) {
        if (c == '-' || c == '_' || c == '.' || c == '@') {
            break;
        }
        code.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return code;
}

// The process-wide side of the speech facility: permission, recognisers per
// locale, requests, PCM formats and buffers, and the user's languages.
class SpeechRecognition {
public:
    virtual ~SpeechRecognition() = default;

    // The current state, at once.
    virtual SpeechAuthorizationStatus authorizationStatus() = 0;
    // Asks for permission; `completion` runs once, on an arbitrary thread.
    virtual void requestAuthorization(std::function<void(SpeechAuthorizationStatus)> completion) = 0;

    // A recogniser for a locale identifier ("en-US", "en_GB"...), or null when
    // the locale is not supported.
    virtual std::shared_ptr<SpeechRecognizer> makeRecognizer(const std::string& localeIdentifier) = 0;
    // Never null.
    virtual std::shared_ptr<SpeechAudioBufferRequest> makeAudioBufferRequest() = 0;

    // A format, or none when the backend refuses it.
    virtual std::optional<PcmAudioFormat> makeAudioFormat(PcmCommonFormat commonFormat, double sampleRate,
                                                          std::uint32_t channels, bool interleaved) = 0;
    // A buffer, or null when none can be made.
    virtual std::unique_ptr<PcmBuffer> makePcmBuffer(const PcmAudioFormat& format, std::uint32_t frameCapacity) = 0;

    // The user's preferred languages, most preferred first (may be empty).
    virtual std::vector<std::string> preferredLanguages() = 0;
    // The identifier of the current locale.
    virtual std::string currentLocaleIdentifier() = 0;
};

} // namespace quenbry::platform
