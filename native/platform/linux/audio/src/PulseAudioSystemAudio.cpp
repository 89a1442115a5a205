/*
 * Reports which processes play sound and whether the default sink is running, by asking PulseAudio
 * over a connection that connection() reconnects whenever it is missing or no longer ready. Each
 * query starts one libpulse introspection operation inside await and collects results into a stack
 * Context, whose address is the callback's user data. The callback runs on the loop thread and
 * signals the connection at the end of the reply, waking the caller blocked in await. Both queries
 * return nullopt when no connection can be made.
 */
#include "quenbry/platform/linux/PulseAudioSystemAudio.h"

#include "PulseConnection.h"

#include <charconv>
#include <cstring>
#include <string>

namespace quenbry::platform::linuxos {

namespace {

// Parses the leading decimal digits of the client's process-ID property, e.g. "4213" gives 4213;
// -1 when the property list or property is missing or no number parses.
int processId(const pa_proplist* properties) {
    const char* text = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    int pid = -1;
    if (text == nullptr || std::from_chars(text, text + std::strlen(text), pid).ec != std::errc()) {
        return -1;
    }
    return pid;
}

} // namespace

PulseAudioSystemAudio::PulseAudioSystemAudio() = default;
PulseAudioSystemAudio::~PulseAudioSystemAudio() = default;

std::shared_ptr<PulseConnection> PulseAudioSystemAudio::connection() const {
    if (!connection_ || !connection_->isReady()) {
        std::string error;
        connection_ = PulseConnection::connect("Quenbry media", error);
    }
    return connection_;
}

std::optional<std::vector<AudioProcessObject>> PulseAudioSystemAudio::processObjects() const {
    auto c = connection();
    if (!c) {
        return std::nullopt;
    }
    struct Context {
        PulseConnection* connection;
        std::vector<AudioProcessObject> processes;
    } ctx{c.get(), {}};
    c->await([&] {
        return pa_context_get_sink_input_info_list(
            c->context(),
            [](pa_context*, const pa_sink_input_info* info, int eol, void* data) {
                auto* self = static_cast<Context*>(data);
                if (eol != 0 || info == nullptr) {
                    self->connection->signal();
                    return;
                }
                // One entry per sink input, so a process with two streams appears twice; a missing
                // process ID is stored as -1.
                self->processes.push_back({processId(info->proplist), info->corked == 0});
            },
            &ctx);
    });
    return ctx.processes;
}

std::optional<bool> PulseAudioSystemAudio::isDefaultOutputRunningSomewhere() const {
    auto c = connection();
    if (!c) {
        return std::nullopt;
    }
    struct Context {
        PulseConnection* connection;
        std::string sink;
        std::optional<bool> running;
    } ctx{c.get(), c->defaults().sink, std::nullopt};
    // No default sink gives an unknown answer rather than false.
    if (ctx.sink.empty()) {
        return std::nullopt;
    }
    c->await([&] {
        return pa_context_get_sink_info_by_name(
            c->context(), ctx.sink.c_str(),
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* self = static_cast<Context*>(data);
                // The by-name lookup calls back once with the sink and once more at the end; only
                // the end call signals. If the sink is not found, running stays nullopt.
                if (eol == 0 && info != nullptr) {
                    self->running = info->state == PA_SINK_RUNNING;
                    return;
                }
                self->connection->signal();
            },
            &ctx);
    });
    return ctx.running;
}

} // namespace quenbry::platform::linuxos
