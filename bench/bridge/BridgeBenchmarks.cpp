// Decode-and-dispatch rate of the widget's bridge: lines split from a byte
// stream, decoded, and dispatched to the recording-patch handler, as the read
// queue and the main loop do for the host's recording patches.
#include "App/AppDelegate.h"
#include "App/InactiveComponents.h"

#include "quenbry/runtime/LineSplitter.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

using namespace quenbry;
using namespace quenbry::widget;

namespace {

// A recording patch as the host sends it many times a second: 48 samples.
std::string recordingPatchLine() {
    std::string samples;
    for (int i = 0; i < 48; ++i) {
        if (i > 0) {
            samples += ',';
        }
        samples += std::to_string(std::round(std::fabs(std::sin(i * 0.37)) * 1000) / 1000);
    }
    return R"({"channel":"widget-bridge:recording-patch","payload":{"audioLevel":0.4213,"audioSamples":[)" + samples +
           R"(],"hasTranscript":true,"isConnecting":false}})" "\n";
}

std::shared_ptr<AppDelegate> makeApp(platform::Platform& platform) {
    // No connection: the benchmark feeds lines itself.
    return std::make_shared<AppDelegate>(platform, [](std::string_view, std::string_view) {}, inactiveComponents(),
                                         StdioBridgeIo{-1, -1});
}

void BM_DecodeAndDispatchRecordingPatch(benchmark::State& state) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    platform::Platform platform{clock, loop};
    auto app = makeApp(platform);
    app->applicationDidFinishLaunching();
    StdioBridgeDelegate& delegate = *app;
    StdioBridge& bridge = *app->bridge();

    const std::string line = recordingPatchLine();
    std::string stream;
    for (int i = 0; i < 64; ++i) stream += line;
    runtime::LineSplitter splitter(StdioBridge::kMaxLineBytes);
    std::string error;
    for (auto _ : state) {
        splitter.feed(
            stream,
            [&](std::string_view l) {
                auto message = decodeBridgeMessage(l, error);
                delegate.bridgeDidReceive(bridge, *message);
            },
            [] {});
    }
    state.SetItemsProcessed(state.iterations() * 64);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stream.size()));
}

void BM_DecodeOnly(benchmark::State& state) {
    const std::string line = recordingPatchLine();
    const std::string_view body(line.data(), line.size() - 1);
    std::string error;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeBridgeMessage(body, error));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EncodeOutgoing(benchmark::State& state) {
    const BridgeMessage message{"widget-bridge:paste-result",
                                Payload{{"requestId", "r-1234"}, {"status", "AX_INSERTED"}, {"verified", true}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeBridgeMessage(message));
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_DecodeAndDispatchRecordingPatch);
BENCHMARK(BM_DecodeOnly);
BENCHMARK(BM_EncodeOutgoing);
BENCHMARK_MAIN();
