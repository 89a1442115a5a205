#pragma once

#include "quenbry/platform/MediaControl.h"

#include <set>
#include <string>
#include <vector>

struct sd_bus;

namespace quenbry::platform::linuxos {

// Media commands over MPRIS on the D-Bus session bus. "pause" pauses every
// player that is playing and remembers them; "play" resumes only players it
// paused that are still paused (one the user restarted, stopped or closed
// meanwhile is left alone). The play/pause media key toggles the player
// that is playing, else the one it paused, else the first one.
class MprisMediaControl final : public MediaControl {
public:
    MprisMediaControl();
    ~MprisMediaControl() override;
    MprisMediaControl(const MprisMediaControl&) = delete;
    MprisMediaControl& operator=(const MprisMediaControl&) = delete;

    // Whether a session bus is reachable.
    bool canSendCommands() const override;
    bool sendCommand(MediaCommand command) override;
    void postSystemDefinedEvent(const SystemDefinedEvent& event) override;

    // The players on the bus ("org.mpris.MediaPlayer2.*"), in name order.
    std::vector<std::string> players() const;
    // "Playing", "Paused", "Stopped", or empty when it cannot be read.
    std::string playbackStatus(const std::string& player) const;

private:
    sd_bus* bus() const;
    bool call(const std::string& player, const char* method) const;

    mutable sd_bus* bus_ = nullptr;
    std::set<std::string> pausedByUs_;
};

} // namespace quenbry::platform::linuxos
