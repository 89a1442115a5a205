/*
 * Plugs pocketsphinx into the platform speech interfaces, with one PocketsphinxEngine shared by
 * every recogniser this object makes. Formats and buffers are accepted only as 16 kHz mono
 * float32, recognisers only for English with the model files present, and authorisation is always
 * granted. A request collects buffers until recognitionTask attaches an utterance, then hands them
 * over in order. The returned task only wraps the utterance so it can be cancelled. The decoder
 * starts loading on the worker as soon as the object is built.
 */
#include "quenbry/platform/linux/PocketsphinxSpeechRecognition.h"

#include "PocketsphinxUtterance.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace quenbry::platform::linuxos {

namespace {

bool isDecoderFormat(const platform::PcmAudioFormat& f) {
    // Interleaving is not checked; with one channel it changes nothing.
    return f.commonFormat == platform::PcmCommonFormat::float32 && f.sampleRate == 16000.0 && f.channels == 1;
}

// Buffers appended before the task starts wait here; afterwards they go
// straight to the utterance. Main loop only.
class PocketsphinxRequest final : public platform::SpeechAudioBufferRequest {
public:
    // Read only when a task is made, so changing it afterwards does not affect that task.
    void setShouldReportPartialResults(bool on) override { partials_ = on; }
    void setTaskHint(platform::SpeechTaskHint) override {} // one model serves every hint
    bool reportsPartialResults() const { return partials_; }

    void appendAudioPcmBuffer(std::unique_ptr<platform::PcmBuffer> buffer) override {
        // Buffers that arrive after endAudio, and null ones, are dropped.
        if (ended_ || !buffer) {
            return; // audio after the end is not recognised
        }
        if (utterance_) {
            utterance_->feed(std::move(buffer));
        } else {
            pending_.push_back(std::move(buffer));
        }
    }

    void endAudio() override {
        if (ended_) {
            return;
        }
        // A second endAudio never finishes twice.
        ended_ = true;
        if (utterance_) {
            utterance_->finish();
        }
    }

    // Returns false when another task already took this request.
    bool attach(const std::shared_ptr<PocketsphinxUtterance>& utterance) {
        if (utterance_) {
            return false;
        }
        utterance_ = utterance;
        // The order is start, then the queued buffers, then finish. The worker runs them in call
        // order, so the decoder is started before any audio reaches it.
        utterance_->start();
        for (auto& buffer : pending_) {
            utterance_->feed(std::move(buffer));
        }
        pending_.clear();
        // If audio ended before the task started, finish at once so the final result still
        // arrives.
        if (ended_) {
            utterance_->finish();
        }
        return true;
    }

private:
    bool partials_ = false;
    bool ended_ = false;
    // The request owns these buffers until a task attaches.
    std::vector<std::unique_ptr<platform::PcmBuffer>> pending_;
    std::shared_ptr<PocketsphinxUtterance> utterance_;
};

class PocketsphinxTask final : public platform::SpeechRecognitionTask {
public:
    explicit PocketsphinxTask(std::shared_ptr<PocketsphinxUtterance> utterance) : utterance_(std::move(utterance)) {}
    // The shared utterance stays alive while this task or the request holds it.
    void cancel() override { utterance_->cancel(); }

private:
    std::shared_ptr<PocketsphinxUtterance> utterance_;
};

class PocketsphinxRecognizer final : public platform::SpeechRecognizer {
public:
    explicit PocketsphinxRecognizer(std::shared_ptr<PocketsphinxEngine> engine) : engine_(std::move(engine)) {}

    std::shared_ptr<platform::SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<platform::SpeechAudioBufferRequest> request, platform::SpeechResultHandler handler) override {
        // A request made by another backend fails the cast. The task is still made, and it reports
        // the error through the handler.
        auto ours = std::dynamic_pointer_cast<PocketsphinxRequest>(request);
        auto utterance = std::make_shared<PocketsphinxUtterance>(engine_, std::move(handler),
                                                                 ours ? ours->reportsPartialResults() : false);
        if (!ours) {
            utterance->fail("The audio request does not belong to this recognizer.");
        } else if (!ours->attach(utterance)) {
            utterance->fail("The audio request is already being recognized.");
        }
        // A task is returned in every case, so the caller can cancel it the same way.
        return std::make_shared<PocketsphinxTask>(utterance);
    }

private:
    std::shared_ptr<PocketsphinxEngine> engine_;
};

} // namespace

namespace {

std::unique_ptr<CepstralMeanStore> makeMeanStore(const PocketsphinxModel& model, std::optional<std::string> file) {
    // An explicit file wins. Otherwise defaultPath gets this lookup, where, unlike in
    // EnvironmentLocales, an empty variable still counts as set.
    std::string path = file ? std::move(*file) : CepstralMeanStore::defaultPath([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    });
    // No path means no store, and the engine then runs without a saved mean.
    if (path.empty()) {
        return nullptr;
    }
    // Standard error only: standard output belongs to the program's protocol.
    return std::make_unique<CepstralMeanStore>(std::move(path), model.acousticModel, kCepstralMeanLength,
                                               [](const std::string& line) { std::fprintf(stderr, "[pocketsphinx] %s\n", line.c_str()); });
}

} // namespace

PocketsphinxSpeechRecognition::PocketsphinxSpeechRecognition(runtime::MainLoop& mainLoop, EnvironmentLocales locales,
                                                             PocketsphinxModel model, std::optional<std::string> cepstralMeanFile)
    : locales_(std::move(locales)) {
    auto store = makeMeanStore(model, std::move(cepstralMeanFile));
    // The warm-up job below holds a raw engine pointer. The destructor's close drains the worker
    // before this object lets go of engine_, so the job never outlives the engine.
    engine_ = std::make_shared<PocketsphinxEngine>(mainLoop, std::move(model), std::move(store));
    // Loading takes a second or more: start now, so that the first session's
    // audio does not queue behind it (and its stop does not time out).
    engine_->worker().async([engine = engine_.get()] { engine->decoder(); });
}

// close finishes queued jobs, including a pending warm-up load, and stops deliveries to the main
// loop.
PocketsphinxSpeechRecognition::~PocketsphinxSpeechRecognition() { engine_->close(); }

platform::SpeechAuthorizationStatus PocketsphinxSpeechRecognition::authorizationStatus() {
    // Fixed: this backend never reports another status.
    return platform::kSpeechAuthorizationAuthorized;
}

void PocketsphinxSpeechRecognition::requestAuthorization(
    std::function<void(platform::SpeechAuthorizationStatus)> completion) {
    // Like the platform's, the completion runs on another thread.
    engine_->worker().async([completion = std::move(completion)] { completion(platform::kSpeechAuthorizationAuthorized); });
}

std::shared_ptr<platform::SpeechRecognizer> PocketsphinxSpeechRecognition::makeRecognizer(
    const std::string& localeIdentifier) {
    // Returns null both for other languages and when any model file is missing. The files are
    // checked on each call.
    if (platform::localeLanguageCode(localeIdentifier) != "en" || !engine_->model().filesExist()) {
        return nullptr;
    }
    return std::make_shared<PocketsphinxRecognizer>(engine_);
}

std::shared_ptr<platform::SpeechAudioBufferRequest> PocketsphinxSpeechRecognition::makeAudioBufferRequest() {
    return std::make_shared<PocketsphinxRequest>();
}

std::optional<platform::PcmAudioFormat> PocketsphinxSpeechRecognition::makeAudioFormat(
    platform::PcmCommonFormat commonFormat, double sampleRate, std::uint32_t channels, bool interleaved) {
    platform::PcmAudioFormat format{commonFormat, sampleRate, channels, interleaved};
    if (!isDecoderFormat(format)) {
        return std::nullopt; // the decoder takes 16 kHz mono and nothing else
    }
    return format;
}

std::unique_ptr<platform::PcmBuffer> PocketsphinxSpeechRecognition::makePcmBuffer(const platform::PcmAudioFormat& format,
                                                                                 std::uint32_t frameCapacity) {
    // Zero capacity is rejected, as is any other format.
    if (!isDecoderFormat(format) || frameCapacity == 0) {
        return nullptr;
    }
    return std::make_unique<platform::PcmBuffer>(format, frameCapacity);
}

} // namespace quenbry::platform::linuxos
