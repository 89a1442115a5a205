/*
 * Creates and tears down a libpulse threaded main loop and context, and runs blocking operations
 * on them. connect builds the loop, then the context, registers a state callback that only
 * signals, starts connecting and the loop thread, and waits under the lock until the context is
 * ready or has failed. await and defaults use the same handshake: an operation's callback, run on
 * the loop thread, signals, waking the caller blocked in pa_threaded_mainloop_wait.
 */
#include "PulseConnection.h"

namespace quenbry::platform::linuxos {

std::shared_ptr<PulseConnection> PulseConnection::connect(const std::string& clientName, std::string& error) {
    // Built with new because the constructor is private; each early return drops c, and the
    // destructor frees whichever of loop and context were created.
    std::shared_ptr<PulseConnection> c(new PulseConnection());
    c->loop_ = pa_threaded_mainloop_new();
    if (c->loop_ == nullptr) {
        error = "cannot create the PulseAudio main loop";
        return nullptr;
    }
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), clientName.c_str());
    if (c->context_ == nullptr) {
        error = "cannot create a PulseAudio context";
        return nullptr;
    }
    pa_context_set_state_callback(
        c->context_, [](pa_context*, void* self) { static_cast<PulseConnection*>(self)->signal(); }, c.get());
    // PA_CONTEXT_NOAUTOSPAWN means no server is started when none runs, so that case returns null.
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(c->loop_) < 0) {
        error = "cannot connect to PulseAudio: " + c->lastError();
        return nullptr;
    }
    // The state is read under the lock so it cannot change between the check and the wait; the
    // wait releases the lock while blocked.
    Lock lock(*c);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY) {
            return c;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            error = "cannot connect to PulseAudio: " + c->lastError();
            break;
        }
        pa_threaded_mainloop_wait(c->loop_);
    }
    return nullptr; // the destructor runs after the lock is released
}

// The loop is stopped first so no callback runs during teardown, and the callbacks are cleared so
// none reaches this object.
PulseConnection::~PulseConnection() {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_stop(loop_);
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_ != nullptr) {
        pa_threaded_mainloop_free(loop_);
    }
}

// A null operation (it could not start) returns at once; a wait can also be woken by other
// signals, such as state changes, so the operation's state is checked again after each.
void PulseConnection::await(const std::function<pa_operation*()>& start) {
    Lock lock(*this);
    pa_operation* op = start();
    if (op == nullptr) {
        return;
    }
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        pa_threaded_mainloop_wait(loop_);
    }
    pa_operation_unref(op);
}

PulseConnection::Defaults PulseConnection::defaults() {
    struct Context {
        PulseConnection* connection;
        Defaults defaults;
    } ctx{this, {}};
    await([&] {
        return pa_context_get_server_info(
            context_,
            [](pa_context*, const pa_server_info* info, void* data) {
                auto* self = static_cast<Context*>(data);
                // The server-info callback fires once, so it signals whether or not info arrived;
                // a null info leaves both names empty.
                if (info != nullptr) {
                    self->defaults.source = info->default_source_name ? info->default_source_name : "";
                    self->defaults.sink = info->default_sink_name ? info->default_sink_name : "";
                }
                self->connection->signal();
            },
            &ctx);
    });
    return ctx.defaults;
}

} // namespace quenbry::platform::linuxos
