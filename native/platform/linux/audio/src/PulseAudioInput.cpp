/*
 * Lists PulseAudio sources and opens capture sessions on them. Each public method first calls
 * connection(), which reconnects when the cached connection is missing or no longer ready, and
 * gets null back when no server answers. listSources blocks in await until libpulse has reported
 * the whole source list. devices leaves out monitor sources, defaultDevice looks up the server's
 * default source name, and makeSession checks that the device is still present before handing a
 * PulseCaptureSession the shared connection and the main loop.
 */
#include "quenbry/platform/linux/PulseAudioInput.h"

#include "PulseCaptureSession.h"
#include "PulseConnection.h"

namespace quenbry::platform::linuxos {

namespace {

struct SourceEntry {
    std::string name;
    std::string description;
    bool isMonitor = false;
};

// The C callback runs on the loop thread once per source and once more at the end; only that final
// call signals, which wakes await's wait.
std::vector<SourceEntry> listSources(PulseConnection& c) {
    struct Context {
        PulseConnection* connection;
        std::vector<SourceEntry> sources;
    } ctx{&c, {}};
    c.await([&] {
        return pa_context_get_source_info_list(
            c.context(),
            [](pa_context*, const pa_source_info* info, int eol, void* data) {
                auto* self = static_cast<Context*>(data);
                if (eol != 0 || info == nullptr) {
                    self->connection->signal();
                    return;
                }
                // Null name or description become empty strings; a source counts as a monitor when
                // monitor_of_sink holds a valid sink index.
                self->sources.push_back({info->name ? info->name : "", info->description ? info->description : "",
                                         info->monitor_of_sink != PA_INVALID_INDEX});
            },
            &ctx);
    });
    return ctx.sources;
}

} // namespace

PulseAudioInput::PulseAudioInput(runtime::MainLoop& mainLoop) : mainLoop_(mainLoop) {}

PulseAudioInput::~PulseAudioInput() = default;

std::shared_ptr<PulseConnection> PulseAudioInput::connection() const {
    // A failed reconnect leaves connection_ null and drops the error text, so callers see no
    // server.
    if (!connection_ || !connection_->isReady()) {
        std::string error;
        connection_ = PulseConnection::connect("Quenbry capture", error);
    }
    return connection_;
}

std::vector<AudioInputDevice> PulseAudioInput::devices() const {
    std::vector<AudioInputDevice> out;
    if (auto c = connection()) {
        for (const auto& source : listSources(*c)) {
            if (!source.isMonitor) {
                out.push_back({source.name, source.description});
            }
        }
    }
    return out;
}

std::optional<AudioInputDevice> PulseAudioInput::defaultDevice() const {
    auto c = connection();
    if (!c) {
        return std::nullopt;
    }
    const std::string name = c->defaults().source;
    for (const auto& source : listSources(*c)) {
        // Monitors are not filtered here, so a monitor that is the server's default source is
        // returned.
        if (source.name == name) {
            return AudioInputDevice{source.name, source.description};
        }
    }
    return std::nullopt;
}

std::unique_ptr<AudioCaptureSession> PulseAudioInput::makeSession(const AudioInputDevice& device, std::string& error) {
    auto c = connection();
    if (!c) {
        error = "The PulseAudio server is not running.";
        return nullptr;
    }
    for (const auto& source : listSources(*c)) {
        // devices() builds each device from a source's name, so uniqueId is compared with source
        // names; a device whose source has since gone falls through to the error below.
        if (source.name == device.uniqueId) {
            return std::make_unique<PulseCaptureSession>(c, mainLoop_, source.name);
        }
    }
    error = "The audio input \"" + device.localizedName + "\" is not connected.";
    return nullptr;
}

} // namespace quenbry::platform::linuxos
