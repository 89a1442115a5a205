#pragma once

#include <cstdint>
#include <optional>
#include <vector>
#include <span>
#include <string>

struct ps_decoder_s;
struct cmd_ln_s;

namespace quenbry::platform::linuxos {

// Length of the cepstral vectors of the models we use ("-ceplen").
inline constexpr std::size_t kCepstralMeanLength = 13;

// Paths of an acoustic model, language model and dictionary.
struct PocketsphinxModel {
    std::string acousticModel;
    std::string languageModel;
    std::string dictionary;

    // Debian's en-us model, found through pocketsphinx's model directory.
    static PocketsphinxModel bundledEnglish();
    bool filesExist() const;
};

// One pocketsphinx decoder. Not thread-safe: one thread uses it at a time.
class PocketsphinxDecoder {
public:
    PocketsphinxDecoder() = default;
    ~PocketsphinxDecoder();
    PocketsphinxDecoder(const PocketsphinxDecoder&) = delete;
    PocketsphinxDecoder& operator=(const PocketsphinxDecoder&) = delete;

    // Loads the model once; returns whether the decoder is usable. A given
    // cepstral mean replaces the model's stored one as the starting point.
    bool load(const PocketsphinxModel& model, const std::optional<std::vector<float>>& initialCepstralMean = std::nullopt);
    bool isLoaded() const { return decoder_ != nullptr; }

    bool startUtterance();
    void process(std::span<const std::int16_t> samples);
    // The current best hypothesis ("" when none).
    std::string hypothesis();
    // Ends the utterance; the hypothesis is then final. Harmless when none runs.
    void endUtterance();
    bool inUtterance() const { return inUtterance_; }
    // The cepstral mean as decoding has learned it so far (empty when not loaded).
    std::vector<float> cepstralMean() const;

private:
    cmd_ln_s* config_ = nullptr;
    ps_decoder_s* decoder_ = nullptr;
    bool inUtterance_ = false;
};

} // namespace quenbry::platform::linuxos
