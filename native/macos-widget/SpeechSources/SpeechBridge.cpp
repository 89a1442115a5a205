/*
 * Turns JSON command lines from an input stream into speech recognition sessions and writes JSON
 * event lines back. A reader thread decodes each line and posts it to the main loop, where
 * `handle` dispatches it. `startStream` waits for authorization, then `beginRecognitionTask` opens
 * a session; `appendAudio` feeds it float samples, and `stopStream` ends the audio and arms a
 * timeout. Results carry a session number, so callbacks from a closed session are dropped.
 * "stopped" or "cancelled" goes out at most once until the next session begins, and every event
 * passes through one serial queue so lines are written whole and in order.
 */
#include "SpeechBridge.h"

#include "Base64.h"
#include "UnicodeText.h"

#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

namespace quenbry::speech {

namespace {

// One 32-bit float per frame; the copy in `appendAudio` relies on this single-sample frame.
constexpr std::uint64_t kBytesPerFrame = sizeof(float);

OutgoingEvent event(std::string type) { return OutgoingEvent{std::move(type)}; }

OutgoingEvent errorEvent(std::string message) {
    OutgoingEvent e{"error"};
    e.message = std::move(message);
    return e;
}

std::string trimmed(std::string_view text) { return std::string(trimWhitespaceAndNewlines(text)); }

} // namespace

// Example: final "Hello" and combined "Hello world" give "world". An empty final, or a combined
// text that does not start with it, returns combined as is. So does a cut at `final.size()` that
// `continuesCharacterAt` reports.
std::string deriveInterim(std::string_view finalText, std::string_view combined) {
    const std::string_view final = trimWhitespaceAndNewlines(finalText);
    if (!final.empty() && combined.starts_with(final) && !continuesCharacterAt(combined, final.size())) {
        return trimmed(combined.substr(final.size()));
    }
    return std::string(combined);
}

// Example: 6400 bytes give 1600 frames, and 6402 bytes also give 1600 because the trailing partial
// frame is dropped. 3 bytes give 0 frames, which returns nothing.
std::optional<std::uint32_t> chunkFrameCount(std::uint64_t byteCount) {
    const std::uint64_t frames = byteCount / kBytesPerFrame;
    if (frames == 0 || frames > std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(frames);
}

// `audioFormat_` stays empty if `makeAudioFormat` fails; audio is then ignored and starting a
// session reports an error.
SpeechBridge::SpeechBridge(platform::SpeechRecognition& speech, runtime::MainLoop& mainLoop, std::ostream& out,
                           std::ostream& err, ExitHandler exit)
    : speech_(speech), mainLoop_(mainLoop), out_(out), err_(err), exit_(std::move(exit)),
      audioFormat_(speech.makeAudioFormat(platform::PcmCommonFormat::float32, 16000.0, 1, false)),
      outputQueue_("speech.output") {}

// Construction goes only through a `shared_ptr` because callbacks and posted tasks use
// `weak_from_this()`, which is empty for a bridge not owned that way.
std::shared_ptr<SpeechBridge> SpeechBridge::create(platform::SpeechRecognition& speech, runtime::MainLoop& mainLoop,
                                                   std::ostream& out, std::ostream& err, ExitHandler exit) {
    return std::shared_ptr<SpeechBridge>(new SpeechBridge(speech, mainLoop, out, err, std::move(exit)));
}

SpeechBridge::~SpeechBridge() {
    if (stopTimeoutWorkItem_) {
        stopTimeoutWorkItem_->cancel();
    }
    if (task_) {
        task_->cancel();
    }
}

// MARK: reader

void SpeechBridge::runReader(const std::weak_ptr<SpeechBridge>& bridge, std::istream& in) {
    // The bridge is locked only while one line is handled, so once the last owner lets go the
    // reader stops at the next line. End of input is reported only to a live bridge.
    std::string line;
    while (std::getline(in, line)) {
        auto strong = bridge.lock();
        if (!strong) {
            return;
        }
        strong->receiveLine(line);
    }
    if (auto strong = bridge.lock()) {
        strong->receiveEndOfInput();
    }
}

// The error for an undecodable line is queued straight from the reader thread, while decoded
// commands are posted so they run on the main loop.
void SpeechBridge::receiveLine(std::string_view line) {
    const std::string text = repairUtf8(line);
    const std::string_view content = trimWhitespaceAndNewlines(text);
    if (content.empty()) {
        return;
    }
    auto command = decodeCommand(content);
    if (!command) {
        send(errorEvent("Invalid Apple Speech command payload."));
        return;
    }
    mainLoop_.post(runtime::weakTask(weak_from_this(),
                                     [command = std::move(*command)](SpeechBridge& b) { b.handle(command); }));
}

void SpeechBridge::receiveEndOfInput() {
    // Posted rather than run here, so commands from earlier lines, already posted, are handled
    // before the session is cancelled and the program exits.
    mainLoop_.post(runtime::weakTask(weak_from_this(), [](SpeechBridge& b) {
        b.cleanupSession(true);
        b.drainOutput(); // the "cancelled" line goes out before the exit
        if (b.exit_) {
            b.exit_(0);
        }
    }));
}

// MARK: commands

void SpeechBridge::handle(const IncomingCommand& command) {
    // Any unrecognised type, including an empty one, answers with an error event and leaves the
    // session as it is.
    const std::string& type = command.type;
    if (type == "start-stream") {
        startStream();
    } else if (type == "append-audio") {
        appendAudio(command.audioBase64);
    } else if (type == "stop-stream") {
        stopStream();
    } else if (type == "cancel-stream") {
        cleanupSession(true);
    } else if (type == "check-permission") {
        sendPermissionStatus(speech_.authorizationStatus());
    } else if (type == "request-permission") {
        requestPermission();
    } else {
        send(errorEvent("Unknown Apple Speech command: " + type));
    }
}

// A previous session is closed silently first. The new one opens only when the authorization
// answer reaches the main loop. The callback holds the bridge weakly, so an answer that arrives
// after the bridge is gone does nothing.
void SpeechBridge::startStream() {
    cleanupSession(false);
    runtime::MainLoop& loop = mainLoop_;
    std::weak_ptr<SpeechBridge> weak = weak_from_this();
    speech_.requestAuthorization([&loop, weak](platform::SpeechAuthorizationStatus status) {
        loop.post(runtime::weakTask(weak, [status](SpeechBridge& b) { b.authorizationCompleted(status); }));
    });
}

// Same authorization request as `startStream`, but it only reports the status and opens no
// session.
void SpeechBridge::requestPermission() {
    runtime::MainLoop& loop = mainLoop_;
    std::weak_ptr<SpeechBridge> weak = weak_from_this();
    speech_.requestAuthorization([&loop, weak](platform::SpeechAuthorizationStatus status) {
        loop.post(runtime::weakTask(weak, [status](SpeechBridge& b) { b.sendPermissionStatus(status); }));
    });
}

void SpeechBridge::authorizationCompleted(platform::SpeechAuthorizationStatus status) {
    if (status == platform::kSpeechAuthorizationAuthorized) {
        beginRecognitionTask();
    } else {
        send(errorEvent(permissionErrorMessage(status)));
    }
}

// Each check drops the chunk without any event: no open session, no audio format, no payload,
// invalid base64, less than one frame, or a buffer smaller than asked.
void SpeechBridge::appendAudio(const std::optional<std::string>& audioBase64) {
    if (!request_ || !audioFormat_ || !audioBase64) {
        return;
    }
    const auto bytes = decodeBase64(*audioBase64);
    if (!bytes) {
        return;
    }
    const auto frames = chunkFrameCount(bytes->size());
    if (!frames) {
        return;
    }
    auto buffer = speech_.makePcmBuffer(*audioFormat_, *frames);
    if (!buffer || buffer->frameCapacity() < *frames) {
        return;
    }
    buffer->setFrameLength(*frames);
    // Copies `frames` × 4 bytes, so any trailing bytes short of a frame are not copied.
    std::memcpy(buffer->floatChannelData(), bytes->data(), static_cast<std::size_t>(*frames) * kBytesPerFrame);
    request_->appendAudioPcmBuffer(std::move(buffer));
}

// With no session open, "stopped" goes out at once with the last final text. Otherwise the audio
// is ended and a 1.5 s timer is armed. A final result that arrives first sends "stopped" and
// cancels the timer; if not, the timer sends it. Stopping again replaces the earlier timer.
void SpeechBridge::stopStream() {
    if (!request_) {
        finishStop(finalText_);
        return;
    }
    request_->endAudio();
    if (stopTimeoutWorkItem_) {
        stopTimeoutWorkItem_->cancel();
    }
    stopTimeoutWorkItem_ = mainLoop_.after(kStopTimeout, runtime::weakTask(weak_from_this(), [](SpeechBridge& b) {
                                               if (!b.hasSentTerminalEvent_) {
                                                   b.finishStop(b.finalText_);
                                               }
                                           }));
}

// MARK: session

void SpeechBridge::beginRecognitionTask() {
    if (!audioFormat_) {
        send(errorEvent("Apple Speech audio format could not be created."));
        return;
    }
    const auto languages = speech_.preferredLanguages();
    // The first preferred language is used, or the current locale when that list is empty.
    const std::string locale = languages.empty() ? speech_.currentLocaleIdentifier() : languages.front();
    auto recognizer = speech_.makeRecognizer(locale);
    auto request = recognizer ? speech_.makeAudioBufferRequest() : nullptr;
    if (!recognizer || !request) {
        send(errorEvent("Apple Speech is unavailable for the current locale."));
        return;
    }
    request->setShouldReportPartialResults(true);
    request->setTaskHint(platform::SpeechTaskHint::dictation);

    // Two starts whose permission answers both arrive would otherwise leave the
    // first task running unowned: close it first, silently.
    if (request_) {
        cleanupSession(false);
    }
    recognizer_ = std::move(recognizer);
    request_ = std::move(request);
    finalText_.clear();
    hasSentTerminalEvent_ = false;
    // Session numbers start at 1; 0 means no session is open.
    const std::uint64_t session = ++lastSession_;
    openSession_ = session;

    std::weak_ptr<SpeechBridge> weak = weak_from_this();
    // The callback carries its session number and holds the bridge weakly; "ready" is sent only
    // after the task exists.
    task_ = recognizer_->recognitionTask(
        request_, [weak, session](const std::optional<platform::SpeechRecognitionResult>& result,
                                  const std::optional<platform::SpeechRecognitionError>& error) {
            if (auto b = weak.lock()) {
                b->handleResult(session, result, error);
            }
        });
    send(event("ready"));
}

void SpeechBridge::handleResult(std::uint64_t session, const std::optional<platform::SpeechRecognitionResult>& result,
                                const std::optional<platform::SpeechRecognitionError>& error) {
    // `cleanupSession` sets `openSession_` to 0, so every callback that arrives after a close is
    // dropped here.
    if (session != openSession_) {
        return; // a late answer of a closed session
    }
    if (result) {
        const std::string combined = trimmed(result->formattedString);
        OutgoingEvent update{"update"};
        // A final result sends an update with an empty interim, then "stopped" with the same text,
        // which closes the session.
        if (result->isFinal) {
            finalText_ = combined;
            update.final = combined;
            update.interim = "";
            update.combined = combined;
            send(std::move(update));
            finishStop(finalText_);
        } else {
            update.final = finalText_;
            update.interim = deriveInterim(finalText_, combined);
            update.combined = combined;
            send(std::move(update));
        }
    }
    // An error that arrives with or after the terminal event is not reported; otherwise it is sent
    // and the session closes without a "cancelled".
    if (error && !hasSentTerminalEvent_) {
        send(errorEvent(error->localizedDescription));
        cleanupSession(false);
    }
}

// Only the first call per session sends "stopped"; later calls, from the timer or a late final
// result, return here.
void SpeechBridge::finishStop(std::string text) {
    if (hasSentTerminalEvent_) {
        return;
    }
    hasSentTerminalEvent_ = true;
    if (stopTimeoutWorkItem_) {
        stopTimeoutWorkItem_->cancel();
    }
    OutgoingEvent stopped{"stopped"};
    stopped.text = trimmed(text);
    send(std::move(stopped));
    cleanupSession(false);
}

// The timer and task are cancelled before the request and recognizer are released. "cancelled" is
// sent only when asked for and no terminal event has gone out, and it marks one as sent.
void SpeechBridge::cleanupSession(bool sendCancelled) {
    if (stopTimeoutWorkItem_) {
        stopTimeoutWorkItem_->cancel();
        stopTimeoutWorkItem_.reset();
    }
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    request_.reset();
    recognizer_.reset();
    openSession_ = 0;
    if (sendCancelled && !hasSentTerminalEvent_) {
        hasSentTerminalEvent_ = true;
        send(event("cancelled"));
    }
}

void SpeechBridge::sendPermissionStatus(platform::SpeechAuthorizationStatus status) {
    OutgoingEvent e{"permission-status"};
    e.message = permissionMessage(status);
    send(std::move(e));
}

// MARK: output

void SpeechBridge::send(OutgoingEvent e) {
    // The event is moved into the queued task, so lines are written in the order `send` was
    // called, from any thread.
    outputQueue_.async([this, e = std::move(e)] { writeEvent(e); });
}

// An event that fails to encode is logged to `err_` and dropped. Each line is flushed at once so
// the reading side sees it without delay.
void SpeechBridge::writeEvent(const OutgoingEvent& e) {
    std::string line;
    try {
        line = encodeEvent(e);
    } catch (const std::exception& failure) {
        err_ << "[macos-speech] failed to encode event: " << failure.what() << '\n';
        err_.flush();
        return;
    }
    out_.write(line.data(), static_cast<std::streamsize>(line.size()));
    out_.put('\n');
    out_.flush();
}

// Blocks the caller until every event queued so far has been written.
void SpeechBridge::drainOutput() { outputQueue_.drain(); }

} // namespace quenbry::speech
