// CPU the widget spends per second of captured audio: buffers from a
// simulated microphone through the forwarder and the pipe writer into a real
// pipe that a reader thread drains, as the host does. Counted in process CPU
// time (every thread), since the work runs on the capture and pipe queues.
#include "Audio/AudioCaptureManager.h"

#include "quenbry/platform/sim/SimMicrophones.h"
#include "quenbry/runtime/ManualClock.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace quenbry;

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_CaptureCpuPerAudioSecond(benchmark::State& state) {
    std::signal(SIGPIPE, SIG_IGN);
    const int bufferFrames = static_cast<int>(state.range(0));
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    std::atomic<std::uint64_t> bytesRead{0};
    std::thread reader([&] {
        char chunk[65536];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0) {
            bytesRead += static_cast<std::uint64_t>(n);
        }
    });
    {
        runtime::ManualClock clock;
        runtime::MainLoop loop(clock);
        platform::sim::SimDesktop desktop(loop);
        auto& mics = desktop.add(std::make_unique<platform::sim::SimMicrophones>(desktop));
        platform::sim::SimMicrophones::Device mic{"Mic", {}};
        mic.signal.kind = platform::sim::MicrophoneSignal::Kind::ramp; // cheap to make: the cost measured is the capture path
        mics.addDevice(mic);
        mics.setBufferFrames(bufferFrames);
        const std::string fd = std::to_string(fds[1]);
        widget::AudioCaptureManager manager(&mics, loop, [](std::string_view, std::string_view) {},
                                            [&](const std::string&) { return std::optional<std::string>(fd); });
        manager.start("bench", std::nullopt);
        double audioSeconds = 0;
        const double cpuBefore = processCpuSeconds();
        for (auto _ : state) {
            clock.advance(runtime::Seconds(1));
            manager.waitForPendingWrites();
            loop.runUntilIdle();
            audioSeconds += 1;
        }
        const double cpu = processCpuSeconds() - cpuBefore;
        state.counters["cpu_ms_per_audio_s"] = 1000 * cpu / audioSeconds;
        state.counters["cpu_percent_of_real_time"] = 100 * cpu / audioSeconds;
        manager.stop();
        manager.waitForPendingWrites();
    }
    close(fds[1]);
    reader.join();
    close(fds[0]);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytesRead.load()));
}

} // namespace

// 100 ms buffers (the simulated default and the PulseAudio fragment), and
// small 1024-frame ones as a capture device may deliver.
BENCHMARK(BM_CaptureCpuPerAudioSecond)->Arg(1600)->Arg(1024)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
