#pragma once

#include "quenbry/platform/MediaControl.h"
#include "quenbry/platform/SystemAudio.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFacility.h"

#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

// Simulated media players and the system's audio activity: facility
// "players", commands "play-player", "pause-player" (the user presses play or
// pause in the player) and "set-players".
//
// A player belongs to an application (by bundle id) and produces audio from
// that application's process (or from `pid`, e.g. a helper process) while it
// plays and the application runs; quitting the application stops it. Media
// commands and the play/pause media key go to the "now playing" player: the
// one that most recently started, among running players that take commands.
// A player reacts to a command after a delay of world time (`stopsAfter`,
// `startsAfter`); a player that ignores commands (a call) never reacts.
class SimMediaPlayers final : public SystemAudio, public MediaControl, public SimFacility {
public:
    enum class Sender { available, missing, refuses };

    struct Player {
        std::string bundleId;
        std::optional<int> pid;   // the process whose audio it is; default the application's
        bool playing = false;
        double stopsAfter = 0;    // seconds from a pause command until its audio stops
        double startsAfter = 0;   // seconds from a play command until its audio starts
        bool ignoresCommands = false;
    };

    explicit SimMediaPlayers(SimDesktop& desktop);
    ~SimMediaPlayers() override;

    void addPlayer(Player player);
    // The user starts or stops a player at once. False when unknown.
    bool userPlay(const std::string& bundleId);
    bool userPause(const std::string& bundleId);
    bool isPlaying(const std::string& bundleId) const;
    void setSender(Sender sender) { sender_ = sender; }
    void setProcessList(bool available) { processList_ = available; }
    // What the players received, in order: "pause", "play", "media-key".
    const std::vector<std::string>& received() const { return received_; }

    // SystemAudio
    bool canListProcesses() const override { return processList_; }
    std::optional<std::vector<AudioProcessObject>> processObjects() const override;
    std::optional<bool> isDefaultOutputRunningSomewhere() const override;

    // MediaControl
    bool canSendCommands() const override { return sender_ != Sender::missing; }
    bool sendCommand(MediaCommand command) override;
    void postSystemDefinedEvent(const SystemDefinedEvent& event) override;

    // SimFacility
    std::string name() const override { return "players"; }
    std::vector<std::string> dependencies() const override { return {"workspace"}; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"play-player", "pause-player", "set-players"}; }
    Json handle(const std::string& op, const Json& request) override;

private:
    struct Entry {
        Player player;
        std::uint64_t startedSequence = 0; // orders "most recently started"
        runtime::WorkItemHandle pending;   // a delayed reaction to a command
    };

    Entry* entry(const std::string& bundleId);
    const Entry* entry(const std::string& bundleId) const;
    bool appRunning(const Player& player) const;
    Entry* nowPlaying();
    void setPlaying(Entry& e, bool playing);
    void react(Entry& e, bool play);
    void cancelPending(Entry& e);

    SimDesktop& desktop_;
    std::vector<Entry> entries_;
    Sender sender_ = Sender::available;
    bool processList_ = true;
    std::vector<std::string> received_;
    std::uint64_t sequence_ = 0;
    Workspace::ObserverId listener_ = 0;
    std::shared_ptr<SimMediaPlayers*> self_ = std::make_shared<SimMediaPlayers*>(this);
};

} // namespace quenbry::platform::sim
