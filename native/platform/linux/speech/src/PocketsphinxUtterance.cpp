/*
 * Runs recognition on the engine's serial worker. The engine loads the one decoder on first use,
 * records which utterance owns it and saves the cepstral mean after long enough utterances. Each
 * utterance call queues a job that keeps the utterance alive, and results are posted to the main
 * loop. A newly started utterance takes the decoder over; the older one's next feed or finish
 * reports kTakenOverError once and then stays silent.
 */
#include "PocketsphinxUtterance.h"

#include "SampleConversion.h"

namespace quenbry::platform::linuxos {

namespace {
constexpr const char* kModelError = "The speech recognition model could not be loaded.";
constexpr const char* kTakenOverError = "The speech recognizer was taken over by another recognition task.";
// One second of speech at 16 kHz moves the mean usefully; less is mostly silence.
constexpr std::size_t kSamplesWorthKeeping = 16000;
} // namespace

PocketsphinxEngine::PocketsphinxEngine(runtime::MainLoop& mainLoop, PocketsphinxModel model,
                                       std::unique_ptr<CepstralMeanStore> meanStore)
    : mainLoop_(mainLoop), model_(std::move(model)), meanStore_(std::move(meanStore)), worker_("speech.pocketsphinx") {}

PocketsphinxDecoder* PocketsphinxEngine::decoder() {
    if (!decoder_.isLoaded() && !loadFailed_) {
        // A failed load is never retried, so loadFailed_ makes every later call return null. When
        // there is a store, its saved mean seeds the decoder.
        loadFailed_ = !decoder_.load(model_, meanStore_ ? meanStore_->load() : std::nullopt);
    }
    return decoder_.isLoaded() ? &decoder_ : nullptr;
}

void PocketsphinxEngine::keepCepstralMean(std::size_t samples) {
    // For example, 8000 samples (half a second) is below the threshold, and nothing is saved.
    if (meanStore_ && samples >= kSamplesWorthKeeping && decoder_.isLoaded()) {
        meanStore_->save(decoder_.cepstralMean());
    }
}

void PocketsphinxEngine::close() {
    // Set before draining, so the drained jobs' deliver calls post nothing to a main loop that may
    // be going away.
    closed_ = true;
    worker_.drain();
}

// Ids start at 1 from the engine's counter, so 0 in owner always means no owner.
PocketsphinxUtterance::PocketsphinxUtterance(std::shared_ptr<PocketsphinxEngine> engine,
                                             platform::SpeechResultHandler handler, bool reportPartialResults)
    : engine_(std::move(engine)), handler_(std::move(handler)), partials_(reportPartialResults),
      id_(engine_->nextUtteranceId()) {}

void PocketsphinxUtterance::start() {
    engine_->worker().async([self = shared_from_this()] {
        if (self->cancelled_) {
            return;
        }
        PocketsphinxDecoder* decoder = self->engine_->decoder();
        if (decoder == nullptr || !decoder->startUtterance()) {
            // Marked failed, so later feed and finish jobs stop at ownsDecoder.
            self->failed_ = true;
            self->deliver(std::nullopt, platform::SpeechRecognitionError{kModelError});
            return;
        }
        // Starting ends whatever utterance an earlier task left open.
        self->engine_->owner = self->id_;
    });
}

bool PocketsphinxUtterance::ownsDecoder() {
    if (failed_ || finished_ || cancelled_) {
        return false;
    }
    // Another utterance started since this one. The takeover is reported once, and failed_ then
    // silences this utterance.
    if (engine_->owner != id_) {
        failed_ = true;
        deliver(std::nullopt, platform::SpeechRecognitionError{kTakenOverError});
        return false;
    }
    return true;
}

void PocketsphinxUtterance::feed(std::unique_ptr<platform::PcmBuffer> buffer) {
    if (!buffer) {
        return;
    }
    engine_->worker().async([self = shared_from_this(), buffer = std::shared_ptr<platform::PcmBuffer>(std::move(buffer))] {
        if (!self->ownsDecoder()) {
            return;
        }
        // samples_ is reused across feeds as the conversion buffer.
        floatToInt16({buffer->floatChannelData(), buffer->frameLength()}, self->samples_);
        // Not null here: ownsDecoder only passes after start loaded the decoder and took
        // ownership.
        PocketsphinxDecoder* decoder = self->engine_->decoder();
        decoder->process(self->samples_);
        self->samplesFed_ += self->samples_.size();
        if (self->partials_) {
            std::string hypothesis = decoder->hypothesis();
            // Only a new, non-empty hypothesis is delivered, so audio that changes no words sends
            // nothing.
            if (!hypothesis.empty() && hypothesis != self->lastPartial_) {
                self->lastPartial_ = hypothesis;
                self->deliver(platform::SpeechRecognitionResult{std::move(hypothesis), false}, std::nullopt);
            }
        }
    });
}

void PocketsphinxUtterance::finish() {
    engine_->worker().async([self = shared_from_this()] {
        if (!self->ownsDecoder()) {
            return;
        }
        self->finished_ = true;
        PocketsphinxDecoder* decoder = self->engine_->decoder();
        decoder->endUtterance();
        // The owner is cleared before delivering, so the next task finds a free decoder.
        self->engine_->owner = 0;
        self->deliver(platform::SpeechRecognitionResult{decoder->hypothesis(), true}, std::nullopt);
        // After the final result, so keeping the mean never delays it.
        self->engine_->keepCepstralMean(self->samplesFed_);
    });
}

void PocketsphinxUtterance::cancel() {
    // Only the first cancel queues the release. cancelled_ is atomic because it is set on the main
    // loop and read on the worker.
    if (cancelled_.exchange(true)) {
        return;
    }
    engine_->worker().async([self = shared_from_this()] {
        // The decoder is released only if this utterance still owns it, so a taken-over utterance
        // leaves the new owner alone.
        if (self->engine_->owner == self->id_) {
            if (PocketsphinxDecoder* decoder = self->engine_->decoder()) {
                decoder->endUtterance();
            }
            self->engine_->owner = 0;
        }
    });
}

void PocketsphinxUtterance::fail(const std::string& description) {
    engine_->worker().async([self = shared_from_this(), description] {
        // Touches neither owner nor the decoder.
        self->failed_ = true;
        self->deliver(std::nullopt, platform::SpeechRecognitionError{description});
    });
}

void PocketsphinxUtterance::deliver(std::optional<platform::SpeechRecognitionResult> result,
                                    std::optional<platform::SpeechRecognitionError> error) {
    if (engine_->isClosed()) {
        return;
    }
    engine_->mainLoop().post([self = shared_from_this(), result = std::move(result), error = std::move(error)] {
        // cancelled_ is checked again on the main loop, so a result queued before cancel is
        // dropped.
        if (!self->cancelled_ && self->handler_) {
            self->handler_(result, error);
        }
    });
}

} // namespace quenbry::platform::linuxos
