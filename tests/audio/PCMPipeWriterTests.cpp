// The pipe writer: which descriptors it accepts, ordered writes, and a
// closed read end that breaks it for good.
#include "Audio/PCMPipeWriter.h"

#include "CaptureWorld.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <csignal>
#include <future>

using namespace quenbry;
using widget::PCMPipeWriter;

namespace {

// Answers only WIDGET_AUDIO_PIPE_FD, with `value`. Any other name, or a nullopt value, reads as
// unset.
PCMPipeWriter::Getenv env(std::optional<std::string> value) {
    return [value](const std::string& name) { return name == "WIDGET_AUDIO_PIPE_FD" ? value : std::nullopt; };
}

// Blocks until the completion runs. The callback captures `done` by reference, so the test hangs
// if the completion never comes.
bool writeAndWait(PCMPipeWriter& writer, std::vector<std::uint8_t> data) {
    std::promise<bool> done;
    writer.enqueue(std::move(data), [&](bool ok) { done.set_value(ok); });
    return done.get_future().get();
}

} // namespace

// Accepted: an optional sign, then decimal digits only, within the int32 range (2147483648 is
// rejected). Surrounding spaces, hex, a bare sign and empty text all yield nullopt.
TEST(PCMPipeWriter, ParsesTheDescriptorNumber) {
    const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
        {"7", 7}, {"+7", 7}, {"-7", -7}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"abc", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt},
        {" 7", std::nullopt}, {"7 ", std::nullopt}, {"0x7", std::nullopt}, {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PCMPipeWriter::parseDescriptor(text), expected) << text;
    }
}

// Only an open pipe or socket is accepted, with or without a plus sign. Unset, 1 and 2, text, a
// regular file and a descriptor that is not open are all refused.
TEST(PCMPipeWriter, AcceptsOnlyAnInheritedPipeOrSocket) {
    audio::testing::Pipe pipe;
    test::TempDir dir;
    dir.write("plain", "x");
    const int regular = ::open(dir.file("plain").c_str(), O_WRONLY | O_CLOEXEC);
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
        {std::to_string(pipe.write), true},
        {"+" + std::to_string(pipe.write), true},
        {std::to_string(sockets[0]), true},
        {std::nullopt, false},
        {"2", false},
        {"1", false},
        {"abc", false},
        {std::to_string(regular), false},
        {"987654", false}, // not open
    };
    for (const auto& [value, accepted] : cases) {
        EXPECT_EQ(PCMPipeWriter::fromEnvironment(env(value)) != nullptr, accepted) << value.value_or("(unset)");
    }
    ::close(regular);
    ::close(sockets[0]);
    ::close(sockets[1]);
}

// The pipe is made non-blocking first so the test can see fromEnvironment clear O_NONBLOCK.
TEST(PCMPipeWriter, MakesTheDescriptorBlocking) {
    audio::testing::Pipe pipe;
    fcntl(pipe.write, F_SETFL, fcntl(pipe.write, F_GETFL) | O_NONBLOCK);
    auto writer = PCMPipeWriter::fromEnvironment(env(std::to_string(pipe.write)));
    ASSERT_TRUE(writer);
    EXPECT_EQ(fcntl(pipe.write, F_GETFL) & O_NONBLOCK, 0);
}

// An empty write completes with true. Fifty writes of {i, 0} read back as the little-endian
// samples 0 to 49 in order, once drain has waited for the queue.
TEST(PCMPipeWriter, WritesInOrderAndEmptyDataSucceeds) {
    audio::testing::Pipe pipe;
    PCMPipeWriter writer(pipe.write);
    EXPECT_TRUE(writeAndWait(writer, {}));
    for (std::uint8_t i = 0; i < 50; ++i) {
        writer.enqueue({i, 0}, [](bool) {});
    }
    writer.drain();
    const auto samples = pipe.takeSamples();
    ASSERT_EQ(samples.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(samples[i], i);
    }
}

// After one EPIPE the writer stays broken: even an empty write, which succeeds on a healthy
// writer, now fails.
TEST(PCMPipeWriter, AClosedReadEndBreaksTheWriterForGood) {
    audio::testing::Pipe pipe;
    PCMPipeWriter writer(pipe.write);
    EXPECT_TRUE(writeAndWait(writer, {1, 2}));
    pipe.closeRead();
    // SIGPIPE is ignored in the widget, so the write fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(writeAndWait(writer, {3, 4}));
    EXPECT_TRUE(writer.isBroken());
    EXPECT_FALSE(writeAndWait(writer, {}));
}
