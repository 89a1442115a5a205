#include "PulseCaptureSession.h"

#include <vector>

namespace quenbry::platform::linuxos {

// Shared with the loop thread's callbacks (under the connection's lock) and
// with deliveries posted to the main loop (main thread only).
struct PulseCaptureSession::State : std::enable_shared_from_this<PulseCaptureSession::State> {
    PulseConnection* connection = nullptr;
    runtime::MainLoop* mainLoop = nullptr;
    std::string sourceName;
    pa_stream* stream = nullptr;
    std::uint32_t sourceIndex = PA_INVALID_INDEX; // known once the stream is ready
    bool ended = false;   // failed, killed or moved away
    bool stopped = false; // stopRunning: nothing more is delivered
    runtime::SerialQueue* queue = nullptr;
    SampleHandler onSamples;
    RuntimeErrorHandler onError;     // main thread
    DisconnectHandler onDisconnect;  // main thread

    void deliverError(std::optional<std::string> description, std::shared_ptr<State> self) {
        mainLoop->post([self = std::move(self), description = std::move(description)] {
            if (!self->stopped && self->onError) {
                self->onError(description);
            }
        });
    }
    void deliverDisconnect(std::shared_ptr<State> self) {
        mainLoop->post([self = std::move(self)] {
            if (!self->stopped && self->onDisconnect) {
                self->onDisconnect();
            }
        });
    }
};

namespace {

using State = PulseCaptureSession::State;

void onRead(pa_stream* stream, std::size_t, void* data) {
    auto* state = static_cast<State*>(data);
    while (pa_stream_readable_size(stream) > 0) {
        const void* bytes = nullptr;
        std::size_t length = 0;
        if (pa_stream_peek(stream, &bytes, &length) < 0 || length == 0) {
            return;
        }
        if (bytes != nullptr && state->queue != nullptr && state->onSamples) {
            const auto* begin = static_cast<const std::uint8_t*>(bytes);
            std::vector<std::uint8_t> copy(begin, begin + length);
            state->queue->async([handler = state->onSamples, copy = std::move(copy)] { handler({copy.data(), copy.size()}); });
        }
        pa_stream_drop(stream); // a hole (no bytes) is dropped too
    }
}

// A stream that failed while running: a gone source is a disconnection,
// anything else a runtime error. The server unlinks the source before it
// answers the lookup, so the lookup tells the two apart.
void onFailed(const std::shared_ptr<State>& state) {
    const std::uint32_t index = state->sourceIndex;
    const std::string description = state->connection->lastError();
    // Held by the lookup, which may finish after the session stopped.
    struct Lookup {
        std::shared_ptr<State> state;
        bool found = false;
        std::string description;
    };
    auto* lookup = new Lookup{state, false, description};
    pa_operation* op = pa_context_get_source_info_by_index(
        state->connection->context(), index,
        [](pa_context*, const pa_source_info* info, int eol, void* data) {
            auto* l = static_cast<Lookup*>(data);
            if (info != nullptr && eol == 0) {
                l->found = true;
                return;
            }
            auto self = l->state;
            if (l->found) {
                self->deliverError(l->description, self);
            } else {
                self->deliverDisconnect(self);
            }
            delete l;
        },
        lookup);
    if (op == nullptr) {
        state->deliverError(description, state);
        delete lookup;
        return;
    }
    pa_operation_unref(op);
}

} // namespace

PulseCaptureSession::PulseCaptureSession(std::shared_ptr<PulseConnection> connection, runtime::MainLoop& mainLoop,
                                         std::string sourceName)
    : state_(std::make_shared<State>()) {
    std::string error;
    // A connection of its own; the lister's stays for listing.
    connection_ = PulseConnection::connect("Quenbry capture session", error);
    if (!connection_) {
        connection_ = std::move(connection);
    }
    state_->connection = connection_.get();
    state_->mainLoop = &mainLoop;
    state_->sourceName = std::move(sourceName);
}

PulseCaptureSession::~PulseCaptureSession() { stopRunning(); }

void PulseCaptureSession::setSampleHandler(runtime::SerialQueue& queue, SampleHandler handler) {
    PulseConnection::Lock lock(*connection_);
    state_->queue = &queue;
    state_->onSamples = std::move(handler);
}

void PulseCaptureSession::setRuntimeErrorHandler(RuntimeErrorHandler handler) { state_->onError = std::move(handler); }

void PulseCaptureSession::setDisconnectHandler(DisconnectHandler handler) { state_->onDisconnect = std::move(handler); }

void PulseCaptureSession::startRunning() {
    PulseConnection::Lock lock(*connection_);
    if (state_->stream != nullptr || state_->stopped || !connection_->isReady()) {
        return;
    }
    static const pa_sample_spec spec{PA_SAMPLE_S16LE, 16000, 1};
    pa_stream* stream = pa_stream_new(connection_->context(), "Dictation", &spec, nullptr);
    if (stream == nullptr) {
        return;
    }
    state_->stream = stream;
    // The stream's callbacks use the state, which outlives the stream (stopRunning disconnects it).
    void* ref = state_.get();
    pa_stream_set_read_callback(stream, onRead, ref);
    pa_stream_set_state_callback(
        stream,
        [](pa_stream* s, void* data) {
            auto state = static_cast<State*>(data)->shared_from_this();
            const pa_stream_state_t st = pa_stream_get_state(s);
            state->connection->signal();
            if (st == PA_STREAM_READY) {
                state->sourceIndex = pa_stream_get_device_index(s);
            } else if ((st == PA_STREAM_FAILED || st == PA_STREAM_TERMINATED) && !state->ended && !state->stopped &&
                       state->sourceIndex != PA_INVALID_INDEX) {
                state->ended = true;
                onFailed(state);
            }
        },
        ref);
    pa_stream_set_moved_callback(
        stream,
        [](pa_stream*, void* data) {
            auto state = static_cast<State*>(data)->shared_from_this();
            if (!state->ended && !state->stopped) {
                state->ended = true; // our source went away; the server moved the stream elsewhere
                state->deliverDisconnect(state);
            }
        },
        ref);
    // 100 ms fragments: latency the host does not notice, few wake-ups.
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.fragsize = 3200;
    if (pa_stream_connect_record(stream, state_->sourceName.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        state_->ended = true;
        return;
    }
    for (;;) {
        const pa_stream_state_t st = pa_stream_get_state(stream);
        if (st == PA_STREAM_READY) {
            return;
        }
        if (!PA_STREAM_IS_GOOD(st)) {
            state_->ended = true;
            return;
        }
        pa_threaded_mainloop_wait(connection_->loop());
    }
}

bool PulseCaptureSession::isRunning() const {
    PulseConnection::Lock lock(*connection_);
    return state_->stream != nullptr && !state_->ended && !state_->stopped &&
           pa_stream_get_state(state_->stream) == PA_STREAM_READY;
}

void PulseCaptureSession::stopRunning() {
    PulseConnection::Lock lock(*connection_);
    state_->stopped = true;
    if (pa_stream* stream = state_->stream) {
        state_->stream = nullptr;
        pa_stream_set_read_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_moved_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
    }
}

} // namespace quenbry::platform::linuxos
