/*
 * Wraps one pocketsphinx decoder: the model's three paths, a one-time load that builds the config
 * and the decoder, and an utterance cycle of startUtterance, process, hypothesis and endUtterance.
 * The cepstral mean can be seeded at load and read back afterwards, so a caller can carry it from
 * run to run.
 */
#include "quenbry/platform/linux/PocketsphinxDecoder.h"

#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>

#include <filesystem>

namespace quenbry::platform::linuxos {

PocketsphinxModel PocketsphinxModel::bundledEnglish() {
    const std::string dir = QUENBRY_POCKETSPHINX_MODELDIR;
    return {dir + "/en-us", dir + "/en-us.lm.bin", dir + "/cmudict-en-us.dict"};
}

bool PocketsphinxModel::filesExist() const {
    std::error_code ec;
    // One error_code serves all three checks, and any failure or missing path yields false.
    return std::filesystem::is_directory(acousticModel, ec) && std::filesystem::is_regular_file(languageModel, ec) &&
           std::filesystem::is_regular_file(dictionary, ec);
}

PocketsphinxDecoder::~PocketsphinxDecoder() {
    if (decoder_ != nullptr) {
        // Closes an open utterance before the decoder is freed. The config goes last, since the
        // decoder was built from it.
        endUtterance();
        ps_free(decoder_);
    }
    if (config_ != nullptr) {
        cmd_ln_free_r(config_);
    }
}

bool PocketsphinxDecoder::load(const PocketsphinxModel& model, const std::optional<std::vector<float>>& initialCepstralMean) {
    if (decoder_ != nullptr) {
        // Already loaded: the model argument is ignored.
        return true;
    }
    // The config is built only once, so if ps_init fails, a later load retries with the first
    // model's paths.
    if (config_ == nullptr) {
        // The library's own log goes nowhere: stdout belongs to the protocol.
        config_ = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", model.acousticModel.c_str(), "-lm",
                              model.languageModel.c_str(), "-dict", model.dictionary.c_str(), "-logfn", "/dev/null",
                              // Fewer active models per frame: half the decode time, same words
                              // on our samples.
                              "-maxhmmpf", "3000", static_cast<const char*>(nullptr));
        if (config_ == nullptr) {
            return false;
        }
    }
    decoder_ = ps_init(config_);
    if (decoder_ == nullptr) {
        return false;
    }
    // The model's feat.params overrides "-cmninit" given on the command line,
    // so the starting mean goes straight into the live normaliser.
    feat_t* features = ps_get_feat(decoder_);
    // A mean whose length differs from the normaliser's vector length is ignored, and the load
    // still succeeds.
    if (initialCepstralMean && features != nullptr && features->cmn_struct != nullptr &&
        initialCepstralMean->size() == static_cast<std::size_t>(features->cmn_struct->veclen)) {
        // Each float is converted into the library's mfcc_t type before it is handed over.
        std::vector<mfcc_t> start(initialCepstralMean->begin(), initialCepstralMean->end());
        cmn_live_set(features->cmn_struct, start.data());
    }
    return true;
}

bool PocketsphinxDecoder::startUtterance() {
    if (decoder_ == nullptr) {
        return false;
    }
    // Any utterance still open is closed first, so a new start always begins clean.
    endUtterance();
    inUtterance_ = ps_start_utt(decoder_) == 0;
    return inUtterance_;
}

void PocketsphinxDecoder::process(std::span<const std::int16_t> samples) {
    if (!inUtterance_ || samples.empty()) {
        return;
    }
    // Samples outside an utterance are dropped. The two FALSE flags ask for the search to run now
    // and mark this as not a whole utterance.
    ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE);
}

std::string PocketsphinxDecoder::hypothesis() {
    if (decoder_ == nullptr) {
        return {};
    }
    // The score is read but not used.
    int32 score = 0;
    const char* hyp = ps_get_hyp(decoder_, &score);
    return hyp != nullptr ? std::string(hyp) : std::string();
}

std::vector<float> PocketsphinxDecoder::cepstralMean() const {
    if (decoder_ == nullptr) {
        return {};
    }
    const feat_t* features = ps_get_feat(decoder_);
    if (features == nullptr || features->cmn_struct == nullptr) {
        return {};
    }
    const cmn_t* cmn = features->cmn_struct;
    return std::vector<float>(cmn->cmn_mean, cmn->cmn_mean + cmn->veclen);
}

void PocketsphinxDecoder::endUtterance() {
    if (inUtterance_) {
        ps_end_utt(decoder_);
        inUtterance_ = false;
    }
}

} // namespace quenbry::platform::linuxos
