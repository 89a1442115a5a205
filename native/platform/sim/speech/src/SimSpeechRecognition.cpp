/*
 * Simulates the platform speech recognizer from a SpeechScript. Authorization requests resolve to
 * the scripted status, and their completions run at once, wait for completePendingAuthorizations,
 * or run on a thread joined before destruction. makeRecognizer hands out recognizers only for
 * supported locales, and their recognitionTask calls back into startTask. With a transcript and a
 * main loop, startTask hooks the audio request's append and end callbacks so that they post
 * partial and final results to the loop. load, state and handle read and write the script as the
 * "speech" JSON section, and load defers the change to the closure it returns.
 */
#include "quenbry/platform/sim/SimSpeechRecognition.h"
#include "quenbry/platform/sim/SimSpeechScript.h"

#include <algorithm>
#include <sstream>

namespace quenbry::platform::sim {

namespace {

// Holds a reference to its SimSpeechRecognition, which must outlive it, and only forwards task
// creation with the locale it was made for.
class SimSpeechRecognizer final : public platform::SpeechRecognizer {
public:
    SimSpeechRecognizer(SimSpeechRecognition& owner, std::string locale)
        : owner_(owner), locale_(std::move(locale)) {}

    std::shared_ptr<platform::SpeechRecognitionTask> recognitionTask(
        std::shared_ptr<platform::SpeechAudioBufferRequest> request, platform::SpeechResultHandler handler) override {
        return owner_.startTask(locale_, request, std::move(handler));
    }

private:
    SimSpeechRecognition& owner_;
    std::string locale_;
};

// Splits on white space by stream extraction, so runs of spaces, tabs or newlines never yield
// empty words; empty text gives an empty list.
std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) {
        out.push_back(w);
    }
    return out;
}

// Joins at most `count` words with single spaces; a count past the end takes them all. Example:
// {"hello","from","the"} with count 2 gives "hello from", and count 0 gives "".
std::string firstWords(const std::vector<std::string>& all, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count && i < all.size(); ++i) {
        out += (i == 0 ? "" : " ") + all[i];
    }
    return out;
}

} // namespace

void SimSpeechRequest::appendAudioPcmBuffer(std::unique_ptr<platform::PcmBuffer> buffer) {
    // Counts every buffer, kept or not, and counts before onAppend so the callback sees the new
    // total, which sets the length of a partial result.
    ++appendedBuffers;
    if (keepBuffers) {
        buffers.push_back(std::move(buffer));
    }
    if (onAppend) {
        onAppend();
    }
}

void SimSpeechRequest::endAudio() {
    // Incremented before onEnd, so the final-result callback sees 1 on the first call only.
    ++endAudioCalls;
    if (onEnd) {
        onEnd();
    }
}

SimSpeechTask::SimSpeechTask(std::string locale, std::shared_ptr<SimSpeechRequest> request,
                                       platform::SpeechResultHandler handler)
    : locale_(std::move(locale)), request_(std::move(request)), handler_(std::move(handler)) {}

void SimSpeechTask::deliver(const std::optional<platform::SpeechRecognitionResult>& result,
                                 const std::optional<platform::SpeechRecognitionError>& error) {
    if (handler_) {
        // A copy: the handler may end the session that owns this task.
        auto handler = handler_;
        handler(result, error);
    }
}

SimSpeechRecognition::SimSpeechRecognition(SpeechScript script, runtime::MainLoop* mainLoop)
    : script_(std::move(script)), mainLoop_(mainLoop) {}

// Destroying a std::thread that is still joinable terminates the program, so otherThread
// completions must be joined here.
SimSpeechRecognition::~SimSpeechRecognition() { joinAuthorizationThreads(); }

void SimSpeechRecognition::joinAuthorizationThreads() {
    for (auto& t : threads_) {
        t.join();
    }
    // Joined threads are no longer joinable and join would throw on them, so they are dropped to
    // make a second call harmless.
    threads_.clear();
}

platform::SpeechAuthorizationStatus SimSpeechRecognition::authorizationStatus() { return script_.status; }

// The status moves off not-determined only once; later requests report the settled status. Each
// completion captures the status at request time, so a held completion is unaffected by a script
// loaded later.
void SimSpeechRecognition::requestAuthorization(std::function<void(platform::SpeechAuthorizationStatus)> completion) {
    ++authorizationRequests_;
    if (script_.status == platform::kSpeechAuthorizationNotDetermined) {
        script_.status = script_.afterRequest; // the user decides now
    }
    auto run = [completion = std::move(completion), status = script_.status] { completion(status); };
    switch (script_.delivery) {
    case SpeechScript::AuthorizationDelivery::immediate:
        run();
        break;
    case SpeechScript::AuthorizationDelivery::held: {
        std::lock_guard lock(mutex_);
        held_.push_back(std::move(run));
        break;
    }
    case SpeechScript::AuthorizationDelivery::otherThread:
        threads_.emplace_back(std::move(run));
        break;
    }
}

// Completions run outside the lock because std::mutex is not recursive and a completion may
// request authorization again; anything queued during the run waits for the next call.
void SimSpeechRecognition::completePendingAuthorizations() {
    std::vector<std::function<void()>> pending;
    {
        std::lock_guard lock(mutex_);
        pending.swap(held_);
    }
    for (auto& run : pending) {
        run();
    }
}

std::size_t SimSpeechRecognition::pendingAuthorizations() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

// A locale matches when the list holds it verbatim or holds the language code localeLanguageCode
// derives from it.
bool SimSpeechRecognition::supports(const std::string& localeIdentifier) const {
    const std::string language = platform::localeLanguageCode(localeIdentifier);
    return std::any_of(script_.supportedLocales.begin(), script_.supportedLocales.end(),
                       [&](const std::string& s) { return s == localeIdentifier || s == language; });
}

std::shared_ptr<platform::SpeechRecognizer> SimSpeechRecognition::makeRecognizer(const std::string& localeIdentifier) {
    // History records every requested locale, including unsupported ones that get null.
    if (script_.keepHistory) {
        requestedLocales_.push_back(localeIdentifier);
    }
    if (!supports(localeIdentifier)) {
        return nullptr;
    }
    return std::make_shared<SimSpeechRecognizer>(*this, localeIdentifier);
}

std::shared_ptr<platform::SpeechAudioBufferRequest> SimSpeechRecognition::makeAudioBufferRequest() {
    auto request = std::make_shared<SimSpeechRequest>();
    request->keepBuffers = script_.keepHistory;
    return request;
}

std::optional<platform::PcmAudioFormat> SimSpeechRecognition::makeAudioFormat(platform::PcmCommonFormat commonFormat,
                                                                                   double sampleRate,
                                                                                   std::uint32_t channels,
                                                                                   bool interleaved) {
    // !(sampleRate > 0) also rejects NaN, which a plain <= 0 test would let through.
    if (!script_.formatAvailable || channels == 0 || !(sampleRate > 0)) {
        return std::nullopt;
    }
    return platform::PcmAudioFormat{commonFormat, sampleRate, channels, interleaved};
}

std::unique_ptr<platform::PcmBuffer> SimSpeechRecognition::makePcmBuffer(const platform::PcmAudioFormat& format,
                                                                              std::uint32_t frameCapacity) {
    if (!script_.buffersAvailable) {
        return nullptr;
    }
    return std::make_unique<platform::PcmBuffer>(format, frameCapacity);
}

// A request not made by makeAudioBufferRequest is replaced by a fresh one that nothing feeds, so
// its task never receives results. Without a main loop no results are posted either.
std::shared_ptr<SimSpeechTask> SimSpeechRecognition::startTask(
    const std::string& locale, const std::shared_ptr<platform::SpeechAudioBufferRequest>& request,
    platform::SpeechResultHandler handler) {
    auto scripted = std::dynamic_pointer_cast<SimSpeechRequest>(request);
    if (!scripted) {
        scripted = std::make_shared<SimSpeechRequest>(); // a foreign request: nothing will feed it
    }
    auto task = std::make_shared<SimSpeechTask>(locale, scripted, std::move(handler));
    if (script_.keepHistory) {
        tasks_.push_back(task);
    }
    if (script_.autoTranscript && mainLoop_ != nullptr) {
        wireAutoTranscript(task);
    }
    return task;
}

// The transcript is split once per task, and the words are shared by both callbacks. The callbacks
// live in the request the task owns, so they hold the task weakly; a strong pointer would keep the
// task alive through its own request.
void SimSpeechRecognition::wireAutoTranscript(const std::shared_ptr<SimSpeechTask>& task) {
    auto all = std::make_shared<std::vector<std::string>>(words(*script_.autoTranscript));
    std::weak_ptr<SimSpeechTask> weak = task;
    runtime::MainLoop* loop = mainLoop_;
    SimSpeechRequest& request = task->request();
    // Results arrive later on the main loop, never inside the caller, and
    // not at all once the task is cancelled or gone.
    auto post = [loop, weak](platform::SpeechRecognitionResult result) {
        loop->post([weak, result = std::move(result)] {
            if (auto t = weak.lock(); t && !t->isCancelled()) {
                t->deliver(result, std::nullopt);
            }
        });
    };
    // One partial result per buffer appended before endAudio, as many words as buffers so far.
    // Example: with "hello from the simulated recognizer", the second buffer posts "hello from"
    // and the fifth or any later one posts all five words.
    request.onAppend = [post, all, &request] {
        if (request.reportsPartialResults && request.endAudioCalls == 0) {
            post({firstWords(*all, request.appendedBuffers), false});
        }
    };
    // Copied now, like the words, so a script changed later leaves tasks already started as they
    // were.
    const bool deliverFinal = script_.deliverFinal;
    request.onEnd = [post, all, deliverFinal, &request] {
        if (deliverFinal && request.endAudioCalls == 1) {
            post({firstWords(*all, all->size()), true});
        }
    };
}

} // namespace quenbry::platform::sim

namespace quenbry::platform::sim {

// A fixture's section describes the whole script: members it leaves out take
// the canned script's values. How results are kept and delivered stays as the
// program or test set it.
std::function<void()> SimSpeechRecognition::load(const Json& section, const std::string& path) {
    // Only keepHistory and delivery carry over, because readSpeechScript cannot set them.
    SpeechScript base = cannedSpeechScript();
    base.keepHistory = script_.keepHistory;
    base.delivery = script_.delivery;
    SpeechScript script = readSpeechScript(section, path, std::move(base));
    // Reading and validation happen now and throw before anything changes; the returned closure
    // captures this and must run while the object is alive.
    return [this, script = std::move(script)] { script_ = script; };
}

Json SimSpeechRecognition::state() const { return speechScriptToJson(script_); }

// Unlike load, members the request leaves out keep their current values, and op and id are
// accepted and ignored. script_ is assigned only after the read succeeds, so a request that throws
// leaves it unchanged.
Json SimSpeechRecognition::handle(const std::string&, const Json& request) {
    script_ = readSpeechScript(request, "", script_, {"op", "id"});
    return Json{{"speech", speechScriptToJson(script_)}};
}

} // namespace quenbry::platform::sim
