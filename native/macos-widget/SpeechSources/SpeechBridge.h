#pragma once

#include "SpeechMessages.h"
#include "quenbry/platform/SpeechRecognizer.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/SerialQueue.h"
#include "quenbry/runtime/WorkItem.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quenbry::speech {

// How long "stop-stream" waits for the final result.
inline constexpr runtime::Seconds kStopTimeout{1.5};

// The speech helper: commands from the reader, one recognition session at a
// time on the main loop, events written in order by the output queue.
class SpeechBridge : public std::enable_shared_from_this<SpeechBridge> {
public:
    // Ends the process with a status (the program quits its main loop).
    using ExitHandler = std::function<void(int status)>;

    static std::shared_ptr<SpeechBridge> create(platform::SpeechRecognition& speech, runtime::MainLoop& mainLoop,
                                                std::ostream& out, std::ostream& err, ExitHandler exit);
    ~SpeechBridge();
    SpeechBridge(const SpeechBridge&) = delete;
    SpeechBridge& operator=(const SpeechBridge&) = delete;

    // The reader: blocks on `in` until it ends. Holds the bridge weakly.
    static void runReader(const std::weak_ptr<SpeechBridge>& bridge, std::istream& in);
    // Reader side: one line with its newline stripped, and the end of input.
    void receiveLine(std::string_view line);
    void receiveEndOfInput();

    // Main loop: one decoded command.
    void handle(const IncomingCommand& command);

    // Any thread: queues one event line.
    void send(OutgoingEvent event);
    // Waits until every queued event has been written.
    void drainOutput();

    bool hasOpenSession() const { return request_ != nullptr; }

private:
    SpeechBridge(platform::SpeechRecognition& speech, runtime::MainLoop& mainLoop, std::ostream& out, std::ostream& err,
                 ExitHandler exit);

    void startStream();
    void appendAudio(const std::optional<std::string>& audioBase64);
    void stopStream();
    void requestPermission();
    void authorizationCompleted(platform::SpeechAuthorizationStatus status);
    void beginRecognitionTask();
    void handleResult(std::uint64_t session, const std::optional<platform::SpeechRecognitionResult>& result,
                      const std::optional<platform::SpeechRecognitionError>& error);
    void finishStop(std::string text);
    void cleanupSession(bool sendCancelled);
    void sendPermissionStatus(platform::SpeechAuthorizationStatus status);
    void writeEvent(const OutgoingEvent& event);

    platform::SpeechRecognition& speech_;
    runtime::MainLoop& mainLoop_;
    std::ostream& out_;
    std::ostream& err_;
    ExitHandler exit_;

    std::optional<platform::PcmAudioFormat> audioFormat_;
    std::shared_ptr<platform::SpeechRecognizer> recognizer_;
    std::shared_ptr<platform::SpeechAudioBufferRequest> request_;
    std::shared_ptr<platform::SpeechRecognitionTask> task_;
    std::string finalText_;
    runtime::WorkItemHandle stopTimeoutWorkItem_;
    bool hasSentTerminalEvent_ = false;
    // Results are tied to the session whose task produced them: a late result
    // of a closed session is ignored.
    std::uint64_t openSession_ = 0;
    std::uint64_t lastSession_ = 0;

    runtime::SerialQueue outputQueue_; // last: drained before the rest goes
};

// The part of `combined` beyond the final transcript: `combined` without the
// (trimmed) final text when it starts with it, else `combined` unchanged.
std::string deriveInterim(std::string_view finalText, std::string_view combined);

// Frames in a decoded chunk of `byteCount` bytes, or nothing when the chunk is
// too short (under one frame) or too long for a 32-bit frame count.
std::optional<std::uint32_t> chunkFrameCount(std::uint64_t byteCount);

} // namespace quenbry::speech
