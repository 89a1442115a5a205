// Real-time factor (decode time / audio time) of the pocketsphinx recogniser:
// a 10-second sample spoken by flite is fed in 100 ms buffers through the
// platform interface, as the bridge does, until the final result arrives.
#include "quenbry/platform/linux/PocketsphinxSpeechRecognition.h"
#include "SpokenAudio.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace quenbry;

constexpr double kSampleSeconds = 10.0;

const std::vector<float>& sample() {
    static const std::vector<float> samples = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "quenbry-speech-bench-XXXXXX").string();
        if (mkdtemp(dir.data()) == nullptr) {
            return std::vector<float>();
        }
        auto audio = speech::testing::spokenAudio(
            dir, "please open the door and turn on the lights in the kitchen then play some music while I cook dinner "
                 "for my friends tonight",
            kSampleSeconds);
        std::filesystem::remove_all(dir);
        return audio;
    }();
    return samples;
}

void BM_PocketsphinxRealTimeFactor(benchmark::State& state) {
    const auto& samples = sample();
    if (samples.size() < static_cast<std::size_t>(kSampleSeconds * 16000) - 1600) {
        state.SkipWithError("flite or sox did not produce the sample");
        return;
    }
    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    // Nothing kept between runs: every run decodes from the same start.
    platform::linuxos::PocketsphinxSpeechRecognition speech(loop, platform::linuxos::EnvironmentLocales(),
                                                            platform::linuxos::PocketsphinxModel::bundledEnglish(), std::string());
    const auto format = speech.makeAudioFormat(platform::PcmCommonFormat::float32, 16000.0, 1, false);
    auto recognizer = speech.makeRecognizer("en-US");
    if (!format || !recognizer) {
        state.SkipWithError("no recognizer");
        return;
    }
    std::string transcript;
    // One recognition of the whole sample, from the first buffer to the final result.
    auto decode = [&] {
        auto request = speech.makeAudioBufferRequest();
        request->setShouldReportPartialResults(true);
        bool done = false;
        auto task = recognizer->recognitionTask(request, [&](const auto& result, const auto& error) {
            if (error || (result && result->isFinal)) {
                transcript = result ? result->formattedString : error->localizedDescription;
                done = true;
            }
        });
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < samples.size(); i += 1600) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(1600, samples.size() - i));
            auto buffer = speech.makePcmBuffer(*format, n);
            buffer->setFrameLength(n);
            std::copy_n(samples.data() + i, n, buffer->floatChannelData());
            request->appendAudioPcmBuffer(std::move(buffer));
        }
        request->endAudio();
        while (!done) {
            loop.waitForPosted(runtime::Seconds(60));
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    decode(); // loads the model
    double decodeSeconds = 0;
    for (auto _ : state) {
        const double elapsed = decode();
        decodeSeconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["rtf"] = decodeSeconds / (kSampleSeconds * static_cast<double>(state.iterations()));
    state.SetLabel(transcript);
}

BENCHMARK(BM_PocketsphinxRealTimeFactor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
