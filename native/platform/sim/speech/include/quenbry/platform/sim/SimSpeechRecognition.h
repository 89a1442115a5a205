#pragma once

#include "quenbry/platform/SpeechRecognizer.h"
#include "quenbry/platform/sim/SimFacility.h"
#include "quenbry/runtime/MainLoop.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quenbry::platform::sim {

// What the scripted speech facility answers. Tests set it field by field;
// programs load it from a fixture (SimSpeechScript.h).
struct SpeechScript {
    enum class AuthorizationDelivery {
        immediate,   // the completion runs inside requestAuthorization
        held,        // the completion waits for completePendingAuthorizations()
        otherThread, // the completion runs on a thread of its own
    };

    platform::SpeechAuthorizationStatus status = platform::kSpeechAuthorizationAuthorized;
    // The state after a request when the user had not decided yet.
    platform::SpeechAuthorizationStatus afterRequest = platform::kSpeechAuthorizationAuthorized;
    AuthorizationDelivery delivery = AuthorizationDelivery::immediate;
    // Language codes ("en") or exact identifiers a recogniser exists for.
    std::vector<std::string> supportedLocales{"en"};
    std::vector<std::string> preferredLanguages{"en-US"};
    std::string currentLocale = "en_US";
    bool formatAvailable = true;
    bool buffersAvailable = true;
    // When set, every task answers by itself on the main loop: a partial
    // result with one more word per appended buffer, and the whole transcript
    // as final result once the audio ends (unless `deliverFinal` is false).
    std::optional<std::string> autoTranscript;
    bool deliverFinal = true;
    // Keep every task, locale and buffer for inspection (tests). A long-lived
    // program turns this off so that its memory stays flat.
    bool keepHistory = true;
};

class SimSpeechRequest final : public platform::SpeechAudioBufferRequest {
public:
    void setShouldReportPartialResults(bool on) override { reportsPartialResults = on; }
    void setTaskHint(platform::SpeechTaskHint hint) override { taskHint = hint; }
    void appendAudioPcmBuffer(std::unique_ptr<platform::PcmBuffer> buffer) override;
    void endAudio() override;

    bool reportsPartialResults = false;
    platform::SpeechTaskHint taskHint = platform::SpeechTaskHint::unspecified;
    std::vector<std::unique_ptr<platform::PcmBuffer>> buffers; // kept when the script keeps history
    std::size_t appendedBuffers = 0;
    int endAudioCalls = 0;
    bool keepBuffers = true;
    std::function<void()> onAppend; // used by the auto transcript
    std::function<void()> onEnd;
};

class SimSpeechTask final : public platform::SpeechRecognitionTask,
                            public std::enable_shared_from_this<SimSpeechTask> {
public:
    SimSpeechTask(std::string locale, std::shared_ptr<SimSpeechRequest> request,
                  platform::SpeechResultHandler handler);

    void cancel() override { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    const std::string& locale() const { return locale_; }
    SimSpeechRequest& request() { return *request_; }

    // Calls the result handler now, as the recogniser would on the main loop.
    // Works after cancel too: a real recogniser may deliver late results.
    void deliver(const std::optional<platform::SpeechRecognitionResult>& result,
                 const std::optional<platform::SpeechRecognitionError>& error);
    void deliverPartial(const std::string& text) { deliver(platform::SpeechRecognitionResult{text, false}, std::nullopt); }
    void deliverFinal(const std::string& text) { deliver(platform::SpeechRecognitionResult{text, true}, std::nullopt); }
    void deliverError(const std::string& description) {
        deliver(std::nullopt, platform::SpeechRecognitionError{description});
    }

private:
    std::string locale_;
    std::shared_ptr<SimSpeechRequest> request_;
    platform::SpeechResultHandler handler_;
    bool cancelled_ = false;
};

// The scripted recogniser, and the simulated desktop's "speech" facility:
// its fixture section and state are the script (SimSpeechScript.h), and the
// command "set-speech" changes members of it for the sessions that follow.
class SimSpeechRecognition final : public platform::SpeechRecognition, public SimFacility {
public:
    // `mainLoop` is needed only for the auto transcript.
    explicit SimSpeechRecognition(SpeechScript script = {}, runtime::MainLoop* mainLoop = nullptr);
    ~SimSpeechRecognition() override;

    SpeechScript& script() { return script_; }

    platform::SpeechAuthorizationStatus authorizationStatus() override;
    void requestAuthorization(std::function<void(platform::SpeechAuthorizationStatus)> completion) override;
    std::shared_ptr<platform::SpeechRecognizer> makeRecognizer(const std::string& localeIdentifier) override;
    std::shared_ptr<platform::SpeechAudioBufferRequest> makeAudioBufferRequest() override;
    std::optional<platform::PcmAudioFormat> makeAudioFormat(platform::PcmCommonFormat commonFormat, double sampleRate,
                                                            std::uint32_t channels, bool interleaved) override;
    std::unique_ptr<platform::PcmBuffer> makePcmBuffer(const platform::PcmAudioFormat& format,
                                                       std::uint32_t frameCapacity) override;
    std::vector<std::string> preferredLanguages() override { return script_.preferredLanguages; }
    std::string currentLocaleIdentifier() override { return script_.currentLocale; }

    // SimFacility
    std::string name() const override { return "speech"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"set-speech"}; }
    Json handle(const std::string& op, const Json& request) override;

    // Runs the completions held under AuthorizationDelivery::held.
    void completePendingAuthorizations();
    std::size_t pendingAuthorizations() const;
    // Waits for the completions started under AuthorizationDelivery::otherThread.
    void joinAuthorizationThreads();

    int authorizationRequests() const { return authorizationRequests_; }
    const std::vector<std::string>& requestedLocales() const { return requestedLocales_; }
    const std::vector<std::shared_ptr<SimSpeechTask>>& tasks() const { return tasks_; }
    std::shared_ptr<SimSpeechTask> lastTask() const { return tasks_.empty() ? nullptr : tasks_.back(); }

    // Called by the recognisers this object makes.
    std::shared_ptr<SimSpeechTask> startTask(const std::string& locale,
                                                  const std::shared_ptr<platform::SpeechAudioBufferRequest>& request,
                                             platform::SpeechResultHandler handler);

private:
    void wireAutoTranscript(const std::shared_ptr<SimSpeechTask>& task);
    bool supports(const std::string& localeIdentifier) const;

    SpeechScript script_;
    runtime::MainLoop* mainLoop_;
    int authorizationRequests_ = 0;
    std::vector<std::string> requestedLocales_;
    std::vector<std::shared_ptr<SimSpeechTask>> tasks_;
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> held_;
    std::vector<std::thread> threads_;
};

} // namespace quenbry::platform::sim
