// Capture into the audio pipe, end to end on simulated microphones: the
// bytes in the pipe, the events and the log lines of every state and failure.
#include "CaptureWorld.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace quenbry;
using quenbry::audio::testing::CaptureWorld;
using Event = widget::AudioCaptureManager::Event;
using Failure = widget::AudioCaptureManager::Failure;
using Kind = platform::sim::MicrophoneSignal::Kind;

namespace {

// The value expected at stream position p is p modulo 65536 reinterpreted as a signed sample, so p
// = 32768 gives -32768; a dropped or repeated sample shows up as a mismatch.
std::vector<std::int16_t> rampSamples(std::size_t from, std::size_t count) {
    std::vector<std::int16_t> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>((from + i) & 0xFFFF));
    }
    return out;
}

} // namespace

TEST(AudioCapture, StreamsTheMicrophoneSamplesExactlyAndAnnouncesOnce) {
    CaptureWorld w;
    w.mics.setBufferFrames(1003); // buffer boundaries fall anywhere in the signal
    w.mics.addDevice(w.ramp("Built-in Microphone"));
    w.manager->start("rec-1", std::nullopt);
    EXPECT_TRUE(w.manager->isCapturing());
    EXPECT_TRUE(w.events.empty()); // starting: nothing written yet
    std::vector<std::int16_t> received;
    for (int i = 0; i < 6; ++i) {
        w.advance(0.7);
        auto chunk = w.pipe.takeSamples();
        received.insert(received.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(received, rampSamples(0, received.size()));
    // Six steps of 0.7 s are 4.2 s, or 67200 samples at the 16000 per second implied by 0.5 s
    // giving 8000. That is 66 whole 1003-frame buffers and part of a 67th, which is not yet
    // written.
    EXPECT_EQ(received.size(), std::size_t(1003) * 66); // whole buffers due within 4.2 s
    EXPECT_EQ(w.events, (std::vector<Event>{Event::started("rec-1")}));
    EXPECT_TRUE(w.manager->announced());

    w.manager->stop();
    w.advance(1);
    EXPECT_TRUE(w.pipe.takeSamples().empty());
    EXPECT_EQ(w.events.size(), 1u); // stop sends no event
    EXPECT_FALSE(w.manager->isCapturing());
    // Exactly these three lines, in this order.
    EXPECT_EQ(w.logLines, (std::vector<std::string>{"[AudioCapture] capture starting", "[AudioCapture] capture started",
                                                    "[AudioCapture] capture stopped"}));
}

TEST(AudioCapture, FailuresAtStartReportTheirCodeAndMessage) {
    struct Case {
        const char* name;
        std::function<void(CaptureWorld&)> arrange;
        bool withPipe;
        Failure code;
        std::string message;
    };
    // Each case starts from a world with a working Mic and, unless withPipe is false, a pipe;
    // arrange then breaks one condition. Undetermined and denied permission both map to
    // permissionDenied with the same message, while a missing pipe is engineFailed.
    const std::vector<Case> cases = {
        {"undetermined permission", [](CaptureWorld& w) { w.mics.setAuthorization(platform::AudioAuthorizationStatus::notDetermined); },
         true, Failure::permissionDenied, "Microphone access has not been granted"},
        {"denied permission", [](CaptureWorld& w) { w.mics.setAuthorization(platform::AudioAuthorizationStatus::denied); },
         true, Failure::permissionDenied, "Microphone access has not been granted"},
        {"no pipe", [](CaptureWorld&) {}, false, Failure::engineFailed, "The widget was launched without an audio pipe"},
        {"no device", [](CaptureWorld& w) { w.mics.removeDevice("Mic"); }, true, Failure::noInputDevice,
         "No audio input device is available"},
        {"device cannot be opened",
         [](CaptureWorld& w) {
             auto d = w.ramp("Mic");
             d.failToOpen = "The operation couldn't be completed. (OSStatus error -10868.)";
             w.mics.addDevice(d);
         },
         true, Failure::engineFailed, "The operation couldn't be completed. (OSStatus error -10868.)"},
        {"input cannot be added",
         [](CaptureWorld& w) {
             auto d = w.ramp("Mic");
             d.cannotCapture = true;
             w.mics.addDevice(d);
         },
         true, Failure::engineFailed, "The audio input device cannot be captured"},
        {"session does not run",
         [](CaptureWorld& w) {
             auto d = w.ramp("Mic");
             d.notRunning = true;
             w.mics.addDevice(d);
         },
         true, Failure::engineFailed, "The capture session did not start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWorld w(c.withPipe ? std::optional<std::string>("pipe") : std::nullopt);
        w.mics.addDevice(w.ramp("Mic"));
        c.arrange(w);
        w.manager->start("rec-9", "Mic");
        EXPECT_EQ(w.events, (std::vector<Event>{Event::failed("rec-9", c.code, c.message)}));
        EXPECT_FALSE(w.manager->isCapturing());
        // The failure message is also the tail of the last log line.
        EXPECT_EQ(w.logLines.back(), "[AudioCapture] capture failed to start: " + c.message);
        // Letting time pass shows a failed start leaves no capture running and sends nothing more.
        w.advance(1);
        EXPECT_TRUE(w.pipe.takeSamples().empty());
        EXPECT_EQ(w.mics.runningCaptures(), 0);
        EXPECT_EQ(w.events.size(), 1u);
    }
}

TEST(AudioCapture, ClosedReadEndBeforeTheFirstWriteIsAnError) {
    CaptureWorld w;
    w.mics.addDevice(w.ramp("Mic"));
    // The read end closes before start, so the first write fails. Nothing was announced yet, so
    // this surfaces as a failed start carrying the requestId, not as a stop.
    w.pipe.closeRead();
    w.manager->start("rec-1", std::nullopt);
    w.advance(0.2);
    EXPECT_EQ(w.events, (std::vector<Event>{Event::failed("rec-1", Failure::engineFailed, "The audio pipe is closed")}));
    // The pipe stays broken after the capture ends.
    EXPECT_TRUE(w.manager->pipe()->isBroken());
    EXPECT_EQ(w.logLines.back(), "[AudioCapture] capture ended: The audio pipe is closed");
    EXPECT_EQ(w.mics.runningCaptures(), 0);
}

TEST(AudioCapture, ClosedReadEndMidCaptureStopsItAndStaysBroken) {
    CaptureWorld w;
    w.mics.addDevice(w.ramp("Mic"));
    w.manager->start("rec-1", std::nullopt);
    w.advance(0.5);
    EXPECT_EQ(w.pipe.takeSamples(), rampSamples(0, 8000));
    w.pipe.closeRead();
    w.advance(0.1);
    // Once started has gone out, the closed pipe ends the capture with stopped instead of failed.
    EXPECT_EQ(w.events, (std::vector<Event>{Event::started("rec-1"), Event::stopped()}));
    EXPECT_FALSE(w.manager->isCapturing());
    // Every later capture fails on its first buffer.
    w.manager->start("rec-2", std::nullopt);
    w.advance(0.1);
    EXPECT_EQ(w.events.back(), Event::failed("rec-2", Failure::engineFailed, "The audio pipe is closed"));
    EXPECT_EQ(w.mics.runningCaptures(), 0);
}

TEST(AudioCapture, RuntimeErrorsEndTheCapture) {
    struct Case {
        double captureFor;
        std::optional<std::string> description;
        Event expected;
    };
    // Whether started was announced decides the event: after 0.5 s the error is a stop, with no
    // time elapsed it is a failed start. A missing description falls back to a fixed message,
    // which also ends the log line.
    const std::vector<Case> cases = {
        {0.5, "Media services were reset", Event::stopped()},
        {0.0, "Media services were reset", Event::failed("rec-1", Failure::engineFailed, "Media services were reset")},
        {0.0, std::nullopt, Event::failed("rec-1", Failure::engineFailed, "The capture session failed")},
    };
    for (const auto& c : cases) {
        CaptureWorld w;
        w.mics.addDevice(w.ramp("Mic"));
        w.manager->start("rec-1", std::nullopt);
        w.advance(c.captureFor);
        w.mics.failCaptures("Mic", c.description);
        w.settle();
        EXPECT_EQ(w.events.back(), c.expected);
        EXPECT_FALSE(w.manager->isCapturing());
        EXPECT_EQ(w.logLines.back(), "[AudioCapture] capture ended: " + c.description.value_or("The capture session failed"));
    }
}

TEST(AudioCapture, DisconnectionContinuesOnTheDefaultDeviceWithoutASecondStart) {
    CaptureWorld w;
    w.mics.addDevice(w.ramp("USB Mic"));
    platform::sim::SimMicrophones::Device builtIn{"Built-in Microphone", {}};
    builtIn.signal.kind = Kind::sine;
    w.mics.addDevice(builtIn);
    w.mics.setDefault("Built-in Microphone");
    w.manager->start("rec-1", "USB Mic");
    w.advance(0.5);
    EXPECT_EQ(w.pipe.takeSamples(), rampSamples(0, 8000));
    w.mics.removeDevice("USB Mic");
    w.settle();
    EXPECT_TRUE(w.manager->isCapturing());
    w.advance(0.5);
    // The default device's signal is compared from its own sample 0. After the switch the pipe
    // carries that signal from its start, with nothing from the removed device in this half
    // second.
    const auto after = w.pipe.takeSamples();
    ASSERT_EQ(after.size(), 8000u);
    for (std::size_t i = 0; i < after.size(); ++i) {
        ASSERT_EQ(after[i], builtIn.signal.sample(i)) << i;
    }
    // The switch sends no second started event; only the log records it.
    EXPECT_EQ(w.events, (std::vector<Event>{Event::started("rec-1")}));
    EXPECT_NE(std::find(w.logLines.begin(), w.logLines.end(),
                        "[AudioCapture] the audio input device was disconnected, continuing on the system default"),
              w.logLines.end());
}

TEST(AudioCapture, DisconnectionWithoutAnyDeviceLeftEndsTheCapture) {
    const std::string reason = "Could not resume after the audio input device was disconnected: No audio input device is available";
    for (const bool announced : {true, false}) {
        CaptureWorld w;
        w.mics.addDevice(w.ramp("Mic"));
        w.manager->start("rec-1", std::nullopt);
        // With no time passed nothing was announced, so the same reason ends as a failed start
        // instead of a stop.
        w.advance(announced ? 0.2 : 0.0);
        w.mics.removeDevice("Mic");
        w.settle();
        EXPECT_EQ(w.events.back(), announced ? Event::stopped() : Event::failed("rec-1", Failure::engineFailed, reason));
        EXPECT_EQ(w.logLines.back(), "[AudioCapture] capture ended: " + reason);
        EXPECT_FALSE(w.manager->isCapturing());
    }
}

TEST(AudioCapture, ASecondStartReplacesTheFirstSilently) {
    CaptureWorld w;
    w.mics.addDevice(w.ramp("Mic"));
    // The host is slow to read: the pipe is full, so rec-1's writes wait.
    const std::size_t backlog = w.pipe.fill();
    w.manager->start("rec-1", std::nullopt);
    // The clock is moved directly, so rec-1 is still waiting on the full pipe when rec-2 starts.
    w.clock.advance(runtime::Seconds(0.3));
    w.manager->start("rec-2", std::nullopt);
    auto samples = w.pipe.takeSamples(); // the host reads again; rec-1's writes complete late
    w.settle();
    EXPECT_TRUE(w.events.empty()); // their completions belong to an old generation
    w.advance(0.3);
    EXPECT_EQ(w.events, (std::vector<Event>{Event::started("rec-2")}));
    // Only rec-2's capture is still running.
    EXPECT_EQ(w.mics.runningCaptures(), 1);
    // The backlog, rec-1's bytes, then rec-2's from the start of the signal.
    const auto more = w.pipe.takeSamples();
    samples.insert(samples.end(), more.begin(), more.end());
    // fill returns bytes and samples are two bytes each; 0.3 s at 16000 per second gives 4800
    // samples for each recording.
    ASSERT_EQ(samples.size(), backlog / 2 + 2 * 4800);
    const auto rec1 = samples.begin() + static_cast<std::ptrdiff_t>(backlog / 2);
    EXPECT_EQ(std::vector<std::int16_t>(rec1, rec1 + 4800), rampSamples(0, 4800));
    EXPECT_EQ(std::vector<std::int16_t>(rec1 + 4800, samples.end()), rampSamples(0, 4800));
}

TEST(AudioCapture, DeviceLabelsChooseTheDevice) {
    struct Case {
        std::optional<std::string> label;
        std::string device;
        bool logsFallback;
    };
    // A blank label counts as none and a padded label is trimmed. A label matches a device whose
    // name it contains or that contains it, ignoring case, and with no match the default is used
    // and logged.
    const std::vector<Case> cases = {
        {std::nullopt, "Built-in Microphone", false},
        {"  \n", "Built-in Microphone", false},
        {"  USB Audio CODEC \n", "USB Audio CODEC", false},
        {"usb audio", "USB Audio CODEC", false},          // a part of the name, ignoring case
        {"Elgato Wave:3 (USB)", "Wave:3", false},         // contains the name
        {"Studio Display Microphone", "Built-in Microphone", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label.value_or("(none)"));
        CaptureWorld w;
        // A device with an empty name is present too, and the last case shows it is not picked,
        // though every label contains the empty string.
        for (const auto* name : {"Built-in Microphone", "USB Audio CODEC", "Wave:3", ""}) {
            w.mics.addDevice(w.ramp(name));
        }
        w.manager->start("rec-1", c.label);
        w.advance(0.1);
        EXPECT_EQ(w.events, (std::vector<Event>{Event::started("rec-1")}));
        const bool logged = std::find(w.logLines.begin(), w.logLines.end(),
                                      "[AudioCapture] requested input device not found, using the system default") != w.logLines.end();
        EXPECT_EQ(logged, c.logsFallback);
        // The chosen device is the one whose capture is running.
        for (const auto* name : {"Built-in Microphone", "USB Audio CODEC", "Wave:3"}) {
            // failCaptures returns how many running captures it ended on that device, so 1 marks
            // the chosen one.
            EXPECT_EQ(w.mics.failCaptures(name, "x"), name == c.device ? 1 : 0) << name;
        }
    }
}

TEST(AudioCapture, StartMessagesWithoutARequestIdAreIgnored) {
    using widget::BridgeMessage;
    using widget::Payload;
    // No payload, an empty payload, an empty requestId and a non-string requestId are each ignored
    // with the same single log line.
    const std::vector<BridgeMessage> messages = {
        {"widget-bridge:audio-capture-start", std::nullopt},
        {"widget-bridge:audio-capture-start", Payload{}},
        {"widget-bridge:audio-capture-start", Payload{{"requestId", ""}}},
        {"widget-bridge:audio-capture-start", Payload{{"requestId", 7}}},
    };
    for (const auto& m : messages) {
        CaptureWorld w;
        w.mics.addDevice(w.ramp("Mic"));
        w.manager->handleStart(m);
        w.advance(0.2);
        EXPECT_TRUE(w.events.empty());
        EXPECT_EQ(w.logLines, (std::vector<std::string>{"[AppDelegate] audio capture start without a requestId, ignoring"}));
    }
    CaptureWorld w;
    w.mics.addDevice(w.ramp("Mic"));
    w.mics.addDevice(w.ramp("Other"));
    // The lowercase label still selects Other.
    w.manager->handleStart({"widget-bridge:audio-capture-start", Payload{{"requestId", "r"}, {"deviceLabel", "other"}}});
    w.advance(0.2);
    EXPECT_EQ(w.events, (std::vector<Event>{Event::started("r")}));
    EXPECT_EQ(w.mics.failCaptures("Other", "x"), 1);
}

TEST(AudioCapture, StopWithoutACaptureDoesNothing) {
    CaptureWorld w;
    w.manager->stop();
    // Neither call logs or sends anything when no capture is running.
    w.manager->stopForTermination();
    EXPECT_TRUE(w.logLines.empty());
    EXPECT_TRUE(w.events.empty());
}

TEST(AudioCapture, TerminationStopsTheCaptureQuietly) {
    CaptureWorld w;
    w.mics.addDevice(w.ramp("Mic"));
    w.manager->start("rec-1", std::nullopt);
    w.advance(0.2);
    w.manager->stopForTermination();
    w.advance(0.5);
    EXPECT_FALSE(w.manager->isCapturing());
    EXPECT_EQ(w.mics.runningCaptures(), 0);
    // Termination stops the capture without logging, so the last line is still the start.
    EXPECT_EQ(w.logLines.back(), "[AudioCapture] capture started");
}

TEST(AudioCapture, EventsGoOutAsBridgeMessages) {
    using widget::BridgeMessage;
    using widget::Payload;
    CaptureWorld w;
    std::vector<BridgeMessage> sent;
    // The handler gets every event as a bridge message, including those passed straight to
    // onEvent.
    w.manager->setEventHandler([&](BridgeMessage m) { sent.push_back(std::move(m)); });
    // No device was added, so this start fails with noInputDevice.
    w.manager->start("rec-1", std::nullopt); // no device
    w.manager->onEvent(Event::started("rec-2"));
    w.manager->onEvent(Event::stopped());
    w.manager->onEvent(Event::failed(std::nullopt, Failure::permissionDenied, "m"));
    // Failure codes go out as lowercase hyphenated strings, a failure without a requestId omits
    // that key, and stopped carries no payload.
    EXPECT_EQ(sent, (std::vector<BridgeMessage>{
                        {"widget-bridge:audio-capture-error",
                         Payload{{"code", "no-input-device"}, {"message", "No audio input device is available"}, {"requestId", "rec-1"}}},
                        {"widget-bridge:audio-capture-started", Payload{{"requestId", "rec-2"}}},
                        {"widget-bridge:audio-capture-stopped", std::nullopt},
                        {"widget-bridge:audio-capture-error", Payload{{"code", "permission-denied"}, {"message", "m"}}},
                    }));
}
