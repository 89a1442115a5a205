#pragma once

#include "quenbry/platform/linux/EnvironmentLocales.h"
#include "quenbry/platform/linux/PocketsphinxDecoder.h"
#include "quenbry/platform/SpeechRecognizer.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <optional>
#include <string>

namespace quenbry::platform::linuxos {

class PocketsphinxEngine;

// The speech facility on Linux: pocketsphinx with an English model. There is
// no permission system, so the status is always authorized. English locales
// get a recogniser; others get none. Results arrive on `mainLoop`.
class PocketsphinxSpeechRecognition final : public platform::SpeechRecognition {
public:
    // The cepstral mean learned while decoding is kept in `cepstralMeanFile`
    // (CepstralMeanStore; by default under the user's cache directory, empty:
    // not kept), so every process starts from the user's voice and microphone.
    explicit PocketsphinxSpeechRecognition(runtime::MainLoop& mainLoop,
                                           EnvironmentLocales locales = EnvironmentLocales(),
                                           PocketsphinxModel model = PocketsphinxModel::bundledEnglish(),
                                           std::optional<std::string> cepstralMeanFile = std::nullopt);
    ~PocketsphinxSpeechRecognition() override;

    platform::SpeechAuthorizationStatus authorizationStatus() override;
    void requestAuthorization(std::function<void(platform::SpeechAuthorizationStatus)> completion) override;
    std::shared_ptr<platform::SpeechRecognizer> makeRecognizer(const std::string& localeIdentifier) override;
    std::shared_ptr<platform::SpeechAudioBufferRequest> makeAudioBufferRequest() override;
    std::optional<platform::PcmAudioFormat> makeAudioFormat(platform::PcmCommonFormat commonFormat, double sampleRate,
                                                            std::uint32_t channels, bool interleaved) override;
    std::unique_ptr<platform::PcmBuffer> makePcmBuffer(const platform::PcmAudioFormat& format,
                                                       std::uint32_t frameCapacity) override;
    std::vector<std::string> preferredLanguages() override { return locales_.preferredLanguages(); }
    std::string currentLocaleIdentifier() override { return locales_.currentLocaleIdentifier(); }

private:
    EnvironmentLocales locales_;
    std::shared_ptr<PocketsphinxEngine> engine_;
};

} // namespace quenbry::platform::linuxos
