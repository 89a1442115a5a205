#include "quenbry/platform/linux/MprisMediaControl.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <cstdlib>

namespace quenbry::platform::linuxos {

namespace {

constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
// A player that does not answer must not hold up the main thread for long.
constexpr std::uint64_t kCallTimeoutMicroseconds = 500'000;

} // namespace

MprisMediaControl::MprisMediaControl() = default;

MprisMediaControl::~MprisMediaControl() {
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
    }
}

sd_bus* MprisMediaControl::bus() const {
    if (bus_ != nullptr && sd_bus_is_open(bus_) > 0) {
        return bus_;
    }
    if (bus_ != nullptr) {
        sd_bus_flush_close_unref(bus_);
        bus_ = nullptr;
    }
    if (sd_bus_open_user(&bus_) < 0) {
        bus_ = nullptr;
        return nullptr;
    }
    sd_bus_set_method_call_timeout(bus_, kCallTimeoutMicroseconds);
    return bus_;
}

bool MprisMediaControl::canSendCommands() const { return bus() != nullptr; }

std::vector<std::string> MprisMediaControl::players() const {
    std::vector<std::string> out;
    sd_bus* b = bus();
    char** names = nullptr;
    if (b == nullptr || sd_bus_list_names(b, &names, nullptr) < 0 || names == nullptr) {
        return out;
    }
    for (char** n = names; *n != nullptr; ++n) {
        if (std::string_view(*n).starts_with(kPrefix)) {
            out.emplace_back(*n);
        }
        std::free(*n);
    }
    std::free(names);
    std::sort(out.begin(), out.end());
    return out;
}

std::string MprisMediaControl::playbackStatus(const std::string& player) const {
    sd_bus* b = bus();
    if (b == nullptr) {
        return {};
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    char* status = nullptr;
    const int r = sd_bus_get_property_string(b, player.c_str(), kPath, kPlayer, "PlaybackStatus", &error, &status);
    sd_bus_error_free(&error);
    if (r < 0 || status == nullptr) {
        return {};
    }
    std::string out(status);
    std::free(status);
    return out;
}

bool MprisMediaControl::call(const std::string& player, const char* method) const {
    sd_bus* b = bus();
    if (b == nullptr) {
        return false;
    }
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call_method(b, player.c_str(), kPath, kPlayer, method, &error, &reply, "");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return r >= 0;
}

bool MprisMediaControl::sendCommand(MediaCommand command) {
    if (bus() == nullptr) {
        return false;
    }
    if (command == MediaCommand::pause) {
        for (const auto& player : players()) {
            if (playbackStatus(player) == "Playing" && call(player, "Pause")) {
                pausedByUs_.insert(player);
            }
        }
        return true;
    }
    // Play: only what we paused and is still paused.
    for (const auto& player : pausedByUs_) {
        if (playbackStatus(player) == "Paused") {
            call(player, "Play");
        }
    }
    pausedByUs_.clear();
    return true;
}

void MprisMediaControl::postSystemDefinedEvent(const SystemDefinedEvent& event) {
    if (event.type != 14 || event.subtype != 8 || mediaKeyType(event.data1) != kMediaKeyPlay ||
        mediaKeyState(event.data1) != kMediaKeyStateDown) {
        return;
    }
    const auto all = players();
    if (all.empty()) {
        return;
    }
    auto target = std::find_if(all.begin(), all.end(), [&](const std::string& p) { return playbackStatus(p) == "Playing"; });
    if (target == all.end()) {
        target = std::find_if(all.begin(), all.end(), [&](const std::string& p) { return pausedByUs_.count(p) != 0; });
    }
    const std::string player = target != all.end() ? *target : all.front();
    if (playbackStatus(player) == "Playing") {
        pausedByUs_.insert(player);
    } else {
        pausedByUs_.erase(player);
    }
    call(player, "PlayPause");
}

} // namespace quenbry::platform::linuxos
