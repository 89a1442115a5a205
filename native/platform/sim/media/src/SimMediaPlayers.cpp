/*
 * Simulates media players and the system's audio activity on top of the simulated desktop's
 * workspace. Each Entry pairs a Player with a start sequence number and at most one delayed
 * reaction. Media commands and the play key pick the now-playing entry and call react, which
 * changes `playing` either at once or later through `desktop_.after`; userPlay and userPause act
 * at once. A workspace listener stops players whose application quit, and the audio queries derive
 * their answers from `playing` plus whether the workspace reports a pid for the bundle id. load
 * validates a fixture section and returns a closure that replaces all state when run, and state()
 * writes the same shape back.
 */
#include "quenbry/platform/sim/SimMediaPlayers.h"

#include <algorithm>

namespace quenbry::platform::sim {

namespace {

// The strings are the fixture spellings that senderFrom matches against; the return after the
// switch covers values outside the three enumerators.
const char* toString(SimMediaPlayers::Sender sender) {
    switch (sender) {
    case SimMediaPlayers::Sender::available: return "available";
    case SimMediaPlayers::Sender::missing: return "missing";
    case SimMediaPlayers::Sender::refuses: return "refuses";
    }
    return "available";
}

// Absent key gives nullopt, so load can default to available and handle can keep the current
// sender; an unrecognised string is reported through json::fail at the commandSender path.
std::optional<SimMediaPlayers::Sender> senderFrom(const Json& object, const std::string& path) {
    const auto text = json::optionalString(object, path, "commandSender");
    if (!text) {
        return std::nullopt;
    }
    for (auto s : {SimMediaPlayers::Sender::available, SimMediaPlayers::Sender::missing, SimMediaPlayers::Sender::refuses}) {
        if (*text == toString(s)) {
            return s;
        }
    }
    json::fail(json::pointer(path, "commandSender"), "expected \"available\", \"missing\" or \"refuses\", got \"" + *text + "\"");
}

// An absent key means 0, which react treats as an immediate reaction; negative delays are
// rejected.
double delay(const Json& object, const std::string& path, std::string_view key) {
    const double value = json::optionalNumber(object, path, key).value_or(0);
    if (value < 0) {
        json::fail(json::pointer(path, key), "expected a number >= 0");
    }
    return value;
}

// Unknown keys are rejected, a given pid must be positive, and the optional booleans default to
// false.
SimMediaPlayers::Player parsePlayer(const Json& value, const std::string& path) {
    json::expectObject(value, path);
    json::allowOnly(value, path, {"bundleId", "pid", "playing", "stopsAfter", "startsAfter", "ignoresCommands"});
    SimMediaPlayers::Player player;
    player.bundleId = json::requireString(value, path, "bundleId");
    player.pid = json::optionalInt(value, path, "pid");
    if (player.pid && *player.pid <= 0) {
        json::fail(json::pointer(path, "pid"), "expected an integer > 0");
    }
    player.playing = json::optionalBool(value, path, "playing").value_or(false);
    player.stopsAfter = delay(value, path, "stopsAfter");
    player.startsAfter = delay(value, path, "startsAfter");
    player.ignoresCommands = json::optionalBool(value, path, "ignoresCommands").value_or(false);
    return player;
}

// `pid` is written only when set, so a fixture without it reads back without it.
Json playerJson(const SimMediaPlayers::Player& player) {
    Json out{{"bundleId", player.bundleId},     {"playing", player.playing},
             {"stopsAfter", player.stopsAfter}, {"startsAfter", player.startsAfter},
             {"ignoresCommands", player.ignoresCommands}};
    if (player.pid) {
        out["pid"] = *player.pid;
    }
    return out;
}

} // namespace

// The listener ignores every change but quit, and stops a player only if the workspace no longer
// reports a pid for its bundle id after the quit; the stop also cancels a delayed reaction so it
// cannot restart the player. It captures `this`, which is why the destructor removes it.
SimMediaPlayers::SimMediaPlayers(SimDesktop& desktop) : desktop_(desktop) {
    listener_ = desktop.workspace().addAppListener([this](SimWorkspace::AppChange change, const RunningApplication& app) {
        if (change != SimWorkspace::AppChange::quit) {
            return;
        }
        for (auto& e : entries_) {
            if (e.player.bundleId == app.bundleIdentifier && !appRunning(e.player)) {
                cancelPending(e);
                e.player.playing = false;
            }
        }
    });
}

// Removing the listener first keeps a late quit notification from touching entries being torn
// down; pending work items are cancelled so none fires into this object.
SimMediaPlayers::~SimMediaPlayers() {
    desktop_.workspace().removeAppListener(listener_);
    for (auto& e : entries_) {
        cancelPending(e);
    }
}

// Linear search by bundle id; the returned pointer is invalidated when addPlayer appends or load
// clears entries_.
SimMediaPlayers::Entry* SimMediaPlayers::entry(const std::string& bundleId) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.player.bundleId == bundleId; });
    return it == entries_.end() ? nullptr : &*it;
}

const SimMediaPlayers::Entry* SimMediaPlayers::entry(const std::string& bundleId) const {
    return const_cast<SimMediaPlayers*>(this)->entry(bundleId);
}

// Running means the workspace has a pid for the bundle id; the player's own `pid` field is not
// consulted.
bool SimMediaPlayers::appRunning(const Player& player) const {
    return desktop_.workspace().pidForBundleId(player.bundleId).has_value();
}

// Adding an existing bundle id replaces that entry in place and drops its delayed reaction, so an
// old command cannot apply to the new configuration. A playing player takes the next sequence:
// with sequence_ at 3 it gets 4 and becomes the newest candidate for nowPlaying; a paused
// replacement keeps the old number.
void SimMediaPlayers::addPlayer(Player player) {
    if (Entry* e = entry(player.bundleId)) {
        cancelPending(*e);
        e->player = std::move(player);
        if (e->player.playing) {
            e->startedSequence = ++sequence_;
        }
        return;
    }
    Entry e{std::move(player)};
    if (e.player.playing) {
        e.startedSequence = ++sequence_;
    }
    entries_.push_back(std::move(e));
}

// Fails when the application is not running, which handle turns into an error; cancelling first
// means the user's press wins over a command still waiting to take effect.
bool SimMediaPlayers::userPlay(const std::string& bundleId) {
    Entry* e = entry(bundleId);
    if (!e || !appRunning(e->player)) {
        return false;
    }
    cancelPending(*e);
    setPlaying(*e, true);
    return true;
}

// Unlike userPlay, pausing does not require the application to be running.
bool SimMediaPlayers::userPause(const std::string& bundleId) {
    Entry* e = entry(bundleId);
    if (!e) {
        return false;
    }
    cancelPending(*e);
    setPlaying(*e, false);
    return true;
}

// Both conditions are needed because a loaded player can have `playing` true while its application
// is not running.
bool SimMediaPlayers::isPlaying(const std::string& bundleId) const {
    const Entry* e = entry(bundleId);
    return e && e->player.playing && appRunning(e->player);
}

// The sequence rises only on a paused-to-playing change, so playing an already playing player does
// not make it more recent.
void SimMediaPlayers::setPlaying(Entry& e, bool playing) {
    if (playing && !e.player.playing) {
        e.startedSequence = ++sequence_;
    }
    e.player.playing = playing;
}

void SimMediaPlayers::cancelPending(Entry& e) {
    if (e.pending) {
        e.pending->cancel();
        e.pending.reset();
    }
}

// Only the latest command's delay survives. The callback captures the bundle id rather than the
// Entry, because entries_ may reallocate or be cleared before it fires, and holds self_ weakly so
// it does nothing once the object is gone. Example: startsAfter 0.5 schedules the start 0.5 s of
// world time later, and it takes effect only if the application still runs then.
void SimMediaPlayers::react(Entry& e, bool play) {
    cancelPending(e);
    const double seconds = play ? e.player.startsAfter : e.player.stopsAfter;
    if (seconds <= 0) {
        setPlaying(e, play);
        return;
    }
    e.pending = desktop_.after(runtime::Seconds(seconds), [owner = std::weak_ptr(self_), bundleId = e.player.bundleId, play] {
        auto self = owner.lock();
        if (!self) {
            return;
        }
        // An entry removed in the meantime, for instance by a load, leaves nothing to do.
        if (Entry* target = (*self)->entry(bundleId)) {
            target->pending.reset();
            // A pause for a quit application is skipped, since the quit listener already stopped
            // it; a play sets playing only while the application runs.
            if (play || (*self)->appRunning(target->player)) {
                (*self)->setPlaying(*target, play && (*self)->appRunning(target->player));
            }
        }
    });
}

// Players that ignore commands or whose application is not running are skipped; the highest
// startedSequence wins, and ties keep the earlier entry because the comparison is strict. Example:
// A with 2 and B with 5 picks B, even if B is now paused. Never-started players have 0, so when
// none has started the first eligible entry is chosen.
SimMediaPlayers::Entry* SimMediaPlayers::nowPlaying() {
    Entry* best = nullptr;
    for (auto& e : entries_) {
        if (e.player.ignoresCommands || !appRunning(e.player)) {
            continue;
        }
        if (!best || e.startedSequence > best->startedSequence) {
            best = &e;
        }
    }
    return best;
}

// One object per player whose application runs, using the player's pid when set and the
// application's otherwise, and reported as running while `playing` is true.
std::optional<std::vector<AudioProcessObject>> SimMediaPlayers::processObjects() const {
    if (!processList_) {
        return std::nullopt;
    }
    std::vector<AudioProcessObject> out;
    for (const auto& e : entries_) {
        const auto appPid = desktop_.workspace().pidForBundleId(e.player.bundleId);
        if (appPid) {
            out.push_back({e.player.pid.value_or(*appPid), e.player.playing});
        }
    }
    return out;
}

std::optional<bool> SimMediaPlayers::isDefaultOutputRunningSomewhere() const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [this](const Entry& e) { return e.player.playing && appRunning(e.player); });
}

// Missing and refusing senders return false without recording anything. Every command other than
// play is handled as a pause, and it is recorded even when no player is eligible to receive it.
bool SimMediaPlayers::sendCommand(MediaCommand command) {
    if (sender_ != Sender::available) {
        return false;
    }
    const bool play = command == MediaCommand::play;
    received_.push_back(play ? "play" : "pause");
    if (Entry* target = nowPlaying()) {
        react(*target, play);
    }
    return true;
}

// The key toggles against the target's current `playing` flag, not against a reaction still
// pending.
void SimMediaPlayers::postSystemDefinedEvent(const SystemDefinedEvent& event) {
    if (event.type != 14 || event.subtype != 8 || mediaKeyType(event.data1) != kMediaKeyPlay ||
        mediaKeyState(event.data1) != kMediaKeyStateDown) {
        return; // only a press of the play key acts; its release does nothing
    }
    received_.push_back("media-key");
    if (Entry* target = nowPlaying()) {
        react(*target, !target->player.playing);
    }
}

// Everything is parsed and validated before the closure is returned, so a bad section fails
// without touching current state. The closure cancels pending reactions, then re-adds players
// through addPlayer, so playing players get fresh sequence numbers in list order and a
// later-listed playing player counts as more recently started.
std::function<void()> SimMediaPlayers::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"commandSender", "processList", "players", "received"});
    const Sender sender = senderFrom(section, path).value_or(Sender::available);
    const bool processList = json::optionalBool(section, path, "processList").value_or(true);
    std::vector<Player> players;
    if (section.contains("players")) {
        const std::string listPath = json::pointer(path, "players");
        const Json& list = json::expectArray(section["players"], listPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            Player player = parsePlayer(list[i], json::pointer(listPath, i));
            // A repeated bundle id fails at the later occurrence's bundleId path.
            for (const auto& other : players) {
                if (other.bundleId == player.bundleId) {
                    json::fail(json::pointer(json::pointer(listPath, i), "bundleId"), "duplicate player " + player.bundleId);
                }
            }
            players.push_back(std::move(player));
        }
    }
    std::vector<std::string> received;
    if (section.contains("received")) {
        const std::string listPath = json::pointer(path, "received");
        const Json& list = json::expectArray(section["received"], listPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!list[i].is_string()) {
                json::fail(json::pointer(listPath, i), "expected a string");
            }
            received.push_back(list[i].get<std::string>());
        }
    }
    return [this, sender, processList, players, received] {
        for (auto& e : entries_) {
            cancelPending(e);
        }
        entries_.clear();
        sender_ = sender;
        processList_ = processList;
        received_ = received;
        for (const auto& player : players) {
            addPlayer(player);
        }
    };
}

Json SimMediaPlayers::state() const {
    Json players = Json::array();
    for (const auto& e : entries_) {
        players.push_back(playerJson(e.player));
    }
    return Json{{"commandSender", toString(sender_)}, {"processList", processList_}, {"players", players},
                {"received", received_}};
}

// set-players changes only the fields present and answers with the whole state. The other ops look
// up the player first, so an unknown bundle id errors before a play is refused for a stopped
// application.
Json SimMediaPlayers::handle(const std::string& op, const Json& request) {
    if (op == "set-players") {
        json::allowOnly(request, "", {"op", "id", "commandSender", "processList"});
        const auto sender = senderFrom(request, "");
        const auto processList = json::optionalBool(request, "", "processList");
        if (sender) {
            sender_ = *sender;
        }
        if (processList) {
            processList_ = *processList;
        }
        return state();
    }
    json::allowOnly(request, "", {"op", "id", "bundleId"});
    const std::string bundleId = json::requireString(request, "", "bundleId");
    const Entry* e = entry(bundleId);
    if (!e) {
        throw SimError("no player for " + bundleId);
    }
    if (op == "play-player" && !userPlay(bundleId)) {
        throw SimError("no running application with bundleId " + bundleId);
    }
    if (op == "pause-player") {
        userPause(bundleId);
    }
    // The answer also reflects whether the application runs, so a pause returns false and a
    // successful play returns true.
    return Json{{"playing", isPlaying(bundleId)}};
}

} // namespace quenbry::platform::sim
