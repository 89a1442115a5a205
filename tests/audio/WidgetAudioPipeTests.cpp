// The widget program as the host runs it: the pipe's write end inherited
// under the number in "WIDGET_AUDIO_PIPE_FD", captures asked for over the
// bridge, raw samples read from the other end, and the read end closed while
// the capture runs.
#include "ChildProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

using nlohmann::json;
using quenbry::test::ChildProcess;

namespace {

// The next bridge line on `channel`, skipping others.
std::optional<json> nextOn(ChildProcess& widget, const std::string& channel) {
    while (auto line = widget.nextStdoutLine(std::chrono::seconds(30))) {
        const json message = json::parse(*line, nullptr, false);
        if (message.is_object() && message.value("channel", "") == channel) {
            return message;
        }
    }
    return std::nullopt;
}

std::vector<std::int16_t> readSamples(int fd, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[4096];
    while (bytes.size() < 2 * count) {
        const ssize_t n = ::read(fd, chunk, std::min(sizeof chunk, 2 * count - bytes.size()));
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::vector<std::int16_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return samples;
}

} // namespace

TEST(WidgetAudioPipe, StreamsTheMicrophoneAndStopsWhenTheHostClosesItsEnd) {
    quenbry::test::TempDir dir;
    dir.write("desktop.json", R"({"microphones": {"bufferFrames": 800, "devices": [{"name": "Ramp", "generator": "ramp"}]}})");
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    fcntl(fds[0], F_SETFD, FD_CLOEXEC); // only the write end goes to the widget
    ChildProcess widget(QUENBRY_WIDGET_PATH, {{"QUENBRY_PLATFORM", "sim"},
                                              {"QUENBRY_SIM_DESKTOP", dir.file("desktop.json")},
                                              {"WIDGET_AUDIO_PIPE_FD", std::to_string(fds[1])}});
    ::close(fds[1]);
    ASSERT_TRUE(nextOn(widget, "widget-bridge:request-state"));

    widget.writeLine(R"({"channel":"widget-bridge:audio-capture-start","payload":{"requestId":"e2e-1"}})");
    const auto started = nextOn(widget, "widget-bridge:audio-capture-started");
    ASSERT_TRUE(started);
    EXPECT_EQ((*started)["payload"], json({{"requestId", "e2e-1"}}));
    const auto samples = readSamples(fds[0], 8000); // ten buffers
    ASSERT_EQ(samples.size(), 8000u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        ASSERT_EQ(samples[i], static_cast<std::int16_t>(i)) << i;
    }

    ::close(fds[0]);
    const auto stopped = nextOn(widget, "widget-bridge:audio-capture-stopped");
    ASSERT_TRUE(stopped);
    EXPECT_FALSE(stopped->contains("payload"));

    // The pipe stays broken: the next capture fails on its first buffer.
    widget.writeLine(R"({"channel":"widget-bridge:audio-capture-start","payload":{"requestId":"e2e-2"}})");
    const auto error = nextOn(widget, "widget-bridge:audio-capture-error");
    ASSERT_TRUE(error);
    EXPECT_EQ((*error)["payload"],
              json({{"code", "engine-failed"}, {"message", "The audio pipe is closed"}, {"requestId", "e2e-2"}}));
    EXPECT_EQ(widget.wait(), 0);
    const std::string log = widget.stderrText();
    EXPECT_NE(log.find("[AudioCapture] capture ended: The audio pipe is closed"), std::string::npos) << log;
}
