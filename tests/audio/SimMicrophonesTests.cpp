// The simulated microphones: fixture, state, commands and paced buffers.
#include "quenbry/platform/sim/SimMicrophones.h"
#include "quenbry/runtime/ManualClock.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace quenbry;
using namespace quenbry::platform;
using sim::Json;

namespace {

// Writes a 44-byte-header PCM WAV file of 16-bit samples, in host byte order. For example, 3 mono
// samples give 6 data bytes and a RIFF size of 42.
void writeWav(const std::string& file, const std::vector<std::int16_t>& samples, int rate = 16000, int channels = 1) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size counts everything after its own 8-byte header: "WAVE" (4 bytes), the fmt chunk
    // (24 bytes) and the data header (8 bytes) make 36, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // A 16-byte fmt chunk with format tag 1, which means integer PCM.
    u32(16);
    u16(1);
    u16(static_cast<std::uint16_t>(channels));
    u32(static_cast<std::uint32_t>(rate));
    // The byte rate for 16-bit samples: 16000 Hz mono gives 32000 bytes per second.
    u32(static_cast<std::uint32_t>(rate * 2 * channels));
    // The block align: bytes per frame across all channels.
    u16(static_cast<std::uint16_t>(2 * channels));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

struct World {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    sim::SimDesktop desktop{loop};
    sim::SimMicrophones& mics = desktop.add(std::make_unique<sim::SimMicrophones>(desktop));
    // Sample handlers run on this queue, so samples reach a Sink only when the test drains it.
    runtime::SerialQueue queue{"test.samples"};
};

// Collects what a session delivers, in order.
struct Sink {
    // Guards the vectors, because the handler runs on the serial queue rather than directly in the
    // test body.
    std::mutex mutex;
    std::vector<std::int16_t> samples;
    std::vector<std::size_t> bufferSizes;
    AudioCaptureSession::SampleHandler handler() {
        return [this](const AudioSampleBuffer& b) {
            std::lock_guard lock(mutex);
            bufferSizes.push_back(b.length);
            // Rebuilds each little-endian 16-bit sample from a byte pair. An odd trailing byte is
            // ignored.
            for (std::size_t i = 0; i + 1 < b.length; i += 2) {
                samples.push_back(static_cast<std::int16_t>(b.data[i] | (b.data[i + 1] << 8)));
            }
        };
    }
};

} // namespace

TEST(SimMicrophones, FixtureLoadsAndStateLoadsBack) {
    World w;
    test::TempDir dir;
    writeWav(dir.file("a.wav"), {1, 2, 3});
    // There are three kinds of device: one reads the WAV, one generates a sine wave, and one fails
    // to open and does not run.
    const Json fixture{{"microphones",
                        {{"authorization", "denied"},
                         {"default", "USB"},
                         {"bufferFrames", 800},
                         {"devices",
                          Json::array({Json{{"name", "Built-in"}, {"wav", dir.file("a.wav")}},
                                       Json{{"name", "USB"}, {"generator", "sine"}, {"frequency", 1000.0}, {"amplitude", 0.25}},
                                       Json{{"name", "Busy"}, {"failToOpen", "busy"}, {"notRunning", true}}})}}}};
    w.desktop.loadFixture(fixture);
    EXPECT_EQ(w.mics.authorizationStatus(), AudioAuthorizationStatus::denied);
    ASSERT_EQ(w.mics.devices().size(), 3u);
    EXPECT_EQ(w.mics.defaultDevice()->localizedName, "USB");
    const Json state = w.desktop.state()["microphones"];
    World again;
    // A state dumped from one world reloads into another unchanged.
    again.desktop.loadFixture(Json{{"microphones", state}});
    EXPECT_EQ(again.desktop.state()["microphones"], state);
}

TEST(SimMicrophones, BadSectionsNameTheValueAndChangeNothing) {
    // Each case pairs a bad microphones section with the JSON pointer the error must name.
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json{{"authorization", "maybe"}}, "/microphones/authorization"},
        {Json{{"devices", Json::array({Json{{"name", "A"}, {"generator", "noise"}}})}}, "/microphones/devices/0/generator"},
        {Json{{"devices", Json::array({Json{{"name", "A"}, {"wav", "/nonexistent/a.wav"}}})}}, "/microphones/devices/0/wav"},
        {Json{{"devices", Json::array({Json{{"name", "A"}}, Json{{"name", "A"}}})}}, "/microphones/devices/1/name"},
        {Json{{"default", "Nope"}}, "/microphones/default"},
        {Json{{"bufferFrames", 0}}, "/microphones/bufferFrames"},
    };
    for (const auto& [section, pointer] : cases) {
        // The world is fresh for each case, and the "Kept" device is added directly. The size
        // check below then proves that a failed load changed nothing.
        World w;
        w.mics.addDevice({"Kept", {}});
        try {
            w.desktop.loadFixture(Json{{"microphones", section}});
            ADD_FAILURE() << section.dump();
        } catch (const sim::SimError& e) {
            EXPECT_NE(std::string(e.what()).find(pointer), std::string::npos) << e.what();
        }
        ASSERT_EQ(w.mics.devices().size(), 1u);
        EXPECT_EQ(w.mics.devices()[0].localizedName, "Kept");
    }
}

TEST(SimMicrophones, WavOfAnotherFormatIsRefused) {
    test::TempDir dir;
    // A stereo file at 16 kHz and a mono file at 44.1 kHz are both refused.
    writeWav(dir.file("stereo.wav"), {1, 2, 3, 4}, 16000, 2);
    writeWav(dir.file("fast.wav"), {1, 2}, 44100, 1);
    for (const auto* name : {"stereo.wav", "fast.wav"}) {
        EXPECT_THROW(sim::readMicrophoneWav(dir.file(name), "/x"), sim::SimError) << name;
    }
}

TEST(SimMicrophones, WavThatIsNotARegularFileOfBoundedSizeIsRefused) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("folder.wav"));
    writeWav(dir.file("huge.wav"), {1, 2});
    // Growing the file to one byte over the limit makes it sparse, so the test never writes that
    // much data.
    std::filesystem::resize_file(dir.file("huge.wav"), sim::kMaxMicrophoneWavBytes + 1);  // sparse
    const std::vector<std::pair<std::string, std::string>> cases = {
        {dir.file("folder.wav"), "is not a regular file"},
        {"/dev/zero", "is not a regular file"},
        {dir.file("huge.wav"), "is larger than 67108864 bytes"},
    };
    for (const auto& [file, message] : cases) {
        World w;
        w.mics.addDevice({"Kept", {}});
        try {
            w.desktop.loadFixture(Json{{"microphones", {{"devices", Json::array({Json{{"name", "A"}, {"wav", file}}})}}}});
            ADD_FAILURE() << file;
        } catch (const sim::SimError& e) {
            // The message has the form "pointer: path reason".
            EXPECT_NE(std::string(e.what()).find("/microphones/devices/0/wav: " + file + " " + message), std::string::npos)
                << e.what();
        }
        ASSERT_EQ(w.mics.devices().size(), 1u);
        EXPECT_EQ(w.mics.devices()[0].localizedName, "Kept");
    }
}

TEST(SimMicrophones, SessionDeliversTheSignalInPacedBuffersOnTheQueue) {
    World w;
    test::TempDir dir;
    writeWav(dir.file("a.wav"), {10, -20, 30, -40, 50});
    // Frames of two make the five samples split into buffers of {10, -20}, {30, -40}, {50, 0} and
    // so on.
    w.desktop.loadFixture(Json::parse(R"({"microphones": {"bufferFrames": 2, "devices": [{"name": "M", "wav": ")" +
                                      dir.file("a.wav") + R"("}]}})"));
    std::string error;
    // If the session cannot be made, makeSession returns null and sets error.
    auto session = w.mics.makeSession(*w.mics.defaultDevice(), error);
    ASSERT_TRUE(session);
    Sink sink;
    session->setSampleHandler(w.queue, sink.handler());
    session->startRunning();
    EXPECT_TRUE(session->isRunning());
    // At 16000 frames per second, 4/16000 s covers 4 frames, which is two buffers of two frames.
    w.clock.advance(runtime::Seconds(4 / 16000.0)); // two buffers of two frames
    w.queue.drain();
    EXPECT_EQ(sink.samples, (std::vector<std::int16_t>{10, -20, 30, -40}));
    // Two more buffers: {50, 0}, where the recording runs out, then {0, 0} of silence.
    w.clock.advance(runtime::Seconds(4 / 16000.0)); // the recording ends, silence follows
    // After stopRunning, the extra second delivers nothing more, so 8 samples stay in total.
    session->stopRunning();
    w.clock.advance(runtime::Seconds(1));
    w.queue.drain();
    EXPECT_EQ(sink.samples, (std::vector<std::int16_t>{10, -20, 30, -40, 50, 0, 0, 0}));
    // Four buffers, each of 2 frames times 2 bytes, which is 4 bytes.
    EXPECT_EQ(sink.bufferSizes, (std::vector<std::size_t>(4, 4)));
}

TEST(SimMicrophones, DeviceFaultsReachTheSession) {
    World w;
    // Each device carries one fault, except "Gone", which the control commands below act on.
    w.desktop.loadFixture(Json::parse(R"({"microphones": {"devices": [
        {"name": "Gone"}, {"name": "Busy", "failToOpen": "Device busy"},
        {"name": "Stuck", "notRunning": true}, {"name": "Odd", "cannotCapture": true}]}})"));
    std::string error;
    // A device that fails to open gives no session, and the error is the fixture's message.
    EXPECT_FALSE(w.mics.makeSession({"Busy", "Busy"}, error));
    EXPECT_EQ(error, "Device busy");
    // A "notRunning" device still yields a session, but startRunning leaves it stopped.
    auto stuck = w.mics.makeSession({"Stuck", "Stuck"}, error);
    stuck->startRunning();
    EXPECT_FALSE(stuck->isRunning());
    EXPECT_FALSE(w.mics.makeSession({"Odd", "Odd"}, error)->canAddInputAndOutput());

    auto session = w.mics.makeSession({"Gone", "Gone"}, error);
    int disconnects = 0;
    std::vector<std::optional<std::string>> errors;
    session->setDisconnectHandler([&] { ++disconnects; });
    session->setRuntimeErrorHandler([&](const std::optional<std::string>& d) { errors.push_back(d); });
    session->startRunning();
    // The reply counts the running captures on the device that received the error, here only this
    // session.
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "microphone-error", "name": "Gone", "message": "overload"})"))["failedCaptures"], 1);
    // Errors and disconnections reach handlers through the main loop, so they arrive only once it
    // runs.
    w.loop.runUntilIdle();
    EXPECT_EQ(errors, (std::vector<std::optional<std::string>>{"overload"}));
    // A runtime error also stops the session.
    EXPECT_FALSE(session->isRunning());

    session = w.mics.makeSession({"Gone", "Gone"}, error);
    session->setDisconnectHandler([&] { ++disconnects; });
    session->startRunning();
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "remove-microphone", "name": "Gone"})"))["ok"], true);
    w.loop.runUntilIdle();
    // Removing the device fires the disconnect handler once and ends its capture.
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(w.mics.runningCaptures(), 0);
    // Removing a device that is no longer there fails.
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "remove-microphone", "name": "Gone"})"))["ok"], false);
}

TEST(SimMicrophones, StoppedSessionHearsNoMoreEvents) {
    World w;
    w.mics.addDevice({"M", {}});
    std::string error;
    auto session = w.mics.makeSession({"M", "M"}, error);
    int calls = 0;
    session->setDisconnectHandler([&] { ++calls; });
    session->startRunning();
    w.mics.removeDevice("M");
    // Stopping the session before the main loop runs drops the disconnection already queued for
    // it.
    session->stopRunning(); // before the main loop delivers the disconnection
    w.loop.runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST(SimMicrophones, ControlCommandsChangeTheWorld) {
    World w;
    // With no devices there is no default device.
    EXPECT_FALSE(w.mics.defaultDevice());
    Json reply = w.desktop.handle(Json::parse(R"({"op": "add-microphone", "name": "USB", "generator": "ramp"})"));
    EXPECT_EQ(reply["ok"], true);
    // The first device added becomes the default.
    EXPECT_EQ(w.mics.defaultDevice()->localizedName, "USB");
    reply = w.desktop.handle(Json::parse(R"({"op": "set-microphones", "authorization": "notDetermined"})"));
    EXPECT_EQ(reply["authorization"], "notDetermined");
    EXPECT_EQ(w.mics.authorizationStatus(), AudioAuthorizationStatus::notDetermined);
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "set-microphones", "default": "Nope"})"))["ok"], false);
    // A missing field is reported with its pointer and the expected type.
    EXPECT_EQ(w.desktop.handle(Json::parse(R"({"op": "add-microphone", "generator": "ramp"})"))["error"], "/name: missing (expected a string)");
}
