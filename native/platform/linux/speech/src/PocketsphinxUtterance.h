#pragma once

#include "quenbry/platform/linux/CepstralMeanStore.h"
#include "quenbry/platform/linux/PocketsphinxDecoder.h"
#include "quenbry/platform/SpeechRecognizer.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/SerialQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quenbry::platform::linuxos {

// The process's one decoder and the serial worker that runs it, shared by
// every recogniser. Decoding never runs on the main loop; results are posted
// back to it.
class PocketsphinxEngine {
public:
    // `meanStore` (may be null) gives the decoder its starting cepstral mean
    // and keeps what each utterance teaches it.
    PocketsphinxEngine(runtime::MainLoop& mainLoop, PocketsphinxModel model,
                       std::unique_ptr<CepstralMeanStore> meanStore = nullptr);

    runtime::MainLoop& mainLoop() { return mainLoop_; }
    runtime::SerialQueue& worker() { return worker_; }
    const PocketsphinxModel& model() const { return model_; }

    // Worker only: the decoder, loaded on first use; null when it cannot load.
    PocketsphinxDecoder* decoder();
    // Worker only: the utterance currently fed to the decoder (0: none).
    std::uint64_t owner = 0;

    std::uint64_t nextUtteranceId() { return ++lastId_; }

    // Worker only: keeps the decoder's cepstral mean after an utterance with
    // at least `samples` of audio (short ones teach it too little).
    void keepCepstralMean(std::size_t samples);

    // Finishes the queued work and stops delivering to the main loop, which
    // may go away after this.
    void close();
    bool isClosed() const { return closed_; }

private:
    runtime::MainLoop& mainLoop_;
    PocketsphinxModel model_;
    PocketsphinxDecoder decoder_;
    std::unique_ptr<CepstralMeanStore> meanStore_;
    bool loadFailed_ = false;
    std::atomic<std::uint64_t> lastId_{0};
    std::atomic<bool> closed_{false};
    runtime::SerialQueue worker_; // last: destroyed (drained) first
};

// One recognition task's stream through the decoder. Called on the main loop;
// the work runs on the engine's worker in call order.
class PocketsphinxUtterance : public std::enable_shared_from_this<PocketsphinxUtterance> {
public:
    PocketsphinxUtterance(std::shared_ptr<PocketsphinxEngine> engine, platform::SpeechResultHandler handler,
                          bool reportPartialResults);

    void start();
    void feed(std::unique_ptr<platform::PcmBuffer> buffer);
    // End of audio: the final hypothesis follows.
    void finish();
    // Nothing more is delivered once cancelled.
    void cancel();
    // Reports an error without touching the decoder.
    void fail(const std::string& description);

private:
    // Worker side.
    bool ownsDecoder();
    void deliver(std::optional<platform::SpeechRecognitionResult> result,
                 std::optional<platform::SpeechRecognitionError> error);

    std::shared_ptr<PocketsphinxEngine> engine_;
    platform::SpeechResultHandler handler_;
    const bool partials_;
    const std::uint64_t id_;
    std::atomic<bool> cancelled_{false};
    // Worker only.
    bool failed_ = false;
    bool finished_ = false;
    std::string lastPartial_;
    std::vector<std::int16_t> samples_;
    std::size_t samplesFed_ = 0;
};

} // namespace quenbry::platform::linuxos
