#pragma once

// A capture manager on simulated microphones, writing into a real pipe that
// the test made and handed over as the host does, through
// "WIDGET_AUDIO_PIPE_FD". Time moves only when the test says so.

#include "Audio/AudioCaptureManager.h"

#include "quenbry/platform/sim/SimMicrophones.h"
#include "quenbry/runtime/ManualClock.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quenbry::audio::testing {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read = fds[0];
            write = fds[1];
            fcntl(read, F_SETFL, fcntl(read, F_GETFL) | O_NONBLOCK);
        }
    }
    ~Pipe() {
        closeRead();
        if (write >= 0) {
            ::close(write);
        }
    }
    void closeRead() {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    // Writes filler until the pipe is full (as a host that does not read);
    // returns how many bytes. The descriptor is blocking again afterwards.
    std::size_t fill() {
        const int flags = fcntl(write, F_GETFL);
        fcntl(write, F_SETFL, flags | O_NONBLOCK);
        const std::vector<std::uint8_t> filler(4096, 0);
        std::size_t total = 0;
        ssize_t n;
        while ((n = ::write(write, filler.data(), filler.size())) > 0) {
            total += static_cast<std::size_t>(n);
        }
        fcntl(write, F_SETFL, flags);
        return total;
    }
    // Everything written so far, as samples.
    std::vector<std::int16_t> takeSamples() {
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[65536];
        ssize_t n;
        while (read >= 0 && (n = ::read(read, chunk, sizeof chunk)) > 0) {
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
        std::vector<std::int16_t> samples(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        }
        return samples;
    }
};

struct CaptureWorld {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    platform::sim::SimDesktop desktop{loop};
    platform::sim::SimMicrophones& mics = desktop.add(std::make_unique<platform::sim::SimMicrophones>(desktop));
    Pipe pipe;
    std::vector<std::string> logLines;
    std::vector<widget::AudioCaptureManager::Event> events;
    std::unique_ptr<widget::AudioCaptureManager> manager;

    // `fdText` is what the environment variable holds; by default the pipe's write end.
    explicit CaptureWorld(std::optional<std::string> fdText = std::string("pipe")) {
        std::signal(SIGPIPE, SIG_IGN); // as the widget does: a closed pipe is EPIPE
        if (fdText == "pipe") {
            fdText = std::to_string(pipe.write);
        }
        manager = std::make_unique<widget::AudioCaptureManager>(
            &mics, loop,
            [this](std::string_view tag, std::string_view message) {
                logLines.push_back("[" + std::string(tag) + "] " + std::string(message));
            },
            [fdText](const std::string& name) {
                return name == "WIDGET_AUDIO_PIPE_FD" ? fdText : std::optional<std::string>();
            });
        manager->onEvent = [this](widget::AudioCaptureManager::Event e) { events.push_back(std::move(e)); };
    }

    platform::sim::SimMicrophones::Device ramp(const std::string& name) {
        platform::sim::SimMicrophones::Device d{name, {}};
        d.signal.kind = platform::sim::MicrophoneSignal::Kind::ramp;
        return d;
    }

    // Moves world time on, lets every captured buffer reach the pipe and
    // runs the completions on the main loop.
    void advance(double seconds) {
        clock.advance(runtime::Seconds(seconds));
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            manager->waitForPendingWrites();
            loop.runUntilIdle();
        }
    }
};

} // namespace quenbry::audio::testing
