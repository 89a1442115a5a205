/*
 * Pauses playing media when a recording starts and later resumes only what that pause really
 * silenced. pauseIfPlaying snapshots the apps producing audio, sends pause and starts a poll
 * timer. tick waits out the sustain threshold, keeps the snapshot apps that are still playing at
 * that point as eligible, and reaches a verdict once any of them falls silent or the verdict
 * timeout passes. resume finishes at once when the verdict is already in; otherwise it sets
 * resumeWhenEvaluated_ so that decide finishes it. Playing apps are named by the bundle id of
 * their owning regular app, with this process tree and the host excluded.
 */
#include "Audio/MediaPauseController.h"

#include <algorithm>
#include <iterator>

namespace quenbry::widget {

namespace {

// For example, {"a", "b"} joins to "a, b", and an empty set joins to an empty string.
std::string joined(const MediaPauseController::AppSet& apps) {
    std::string out;
    for (const auto& app : apps) { // a std::set is already in ascending order
        if (!out.empty()) {
            out += ", ";
        }
        out += app;
    }
    return out;
}

MediaPauseController::AppSet intersection(const MediaPauseController::AppSet& a, const MediaPauseController::AppSet& b) {
    MediaPauseController::AppSet out;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

MediaPauseController::AppSet difference(const MediaPauseController::AppSet& a, const MediaPauseController::AppSet& b) {
    MediaPauseController::AppSet out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// This stands for whole-system output when processes cannot be listed, so pausing and resuming
// still work on a single entry.
constexpr const char* kSystemAudio = "system-audio";

} // namespace

MediaPauseController::MediaPauseController(runtime::MainLoop& mainLoop, platform::Workspace* workspace,
                                           platform::SystemAudio* systemAudio, platform::MediaControl* media, LogFn log,
                                           ProcessIdentity identity)
    : mainLoop_(mainLoop), workspace_(workspace), systemAudio_(systemAudio), media_(media), log_(std::move(log)),
      identity_(identity), pausedAt_(mainLoop.clock().now()) {
    if (workspace_ != nullptr) {
        // The parent process is treated as the host, and its bundle id, when it has one, is
        // excluded from the playing set.
        if (auto host = workspace_->applicationWithPid(identity_.parentPid); host && !host->bundleIdentifier.empty()) {
            hostBundleID_ = host->bundleIdentifier;
        }
    }
    // Evaluated once, here; send falls back to the media key whenever this is false.
    canSendCommands_ = media_ != nullptr && media_->canSendCommands();
}

MediaPauseController::~MediaPauseController() { stopTimer(); }

void MediaPauseController::pauseIfPlaying() {
    // Calls while disabled or already paused do nothing, so repeated calls never replace the
    // snapshot.
    if (!isEnabled_ || didPause_) {
        return;
    }
    const AppSet playing = processesRunningOutput();
    // If nothing is playing, no pause is sent and didPause_ stays false, so a later resume does
    // nothing.
    if (playing.empty()) {
        logLine("no app is producing audio leaving media alone");
        return;
    }
    didPause_ = true;
    candidates_ = playing;
    // Clears the previous round's verdict so that resume waits for this round's verdict.
    eligible_.reset();
    stoppedByPause_.reset();
    resumeWhenEvaluated_ = false;
    pausedAt_ = mainLoop_.clock().now();
    logLine("pausing; audio out from [" + joined(playing) + "]");
    send(platform::MediaCommand::pause);
    startVerification();
}

void MediaPauseController::startVerification() {
    stopTimer();
    // The weak pointer makes ticks that fire after destruction do nothing.
    pollTimer_ = mainLoop_.every(runtime::Seconds(kPollInterval), [weak = std::weak_ptr(self_)] {
        if (auto self = weak.lock()) {
            (*self)->tick();
        }
    });
}

void MediaPauseController::stopTimer() {
    if (pollTimer_) {
        pollTimer_->cancel();
        pollTimer_.reset();
    }
}

void MediaPauseController::tick() {
    const double elapsed = runtime::Seconds(mainLoop_.clock().now() - pausedAt_).count();
    const AppSet output = processesRunningOutput();
    if (!eligible_) {
        // Ticks before kSustainThreshold return without judging anything.
        if (elapsed < kSustainThreshold) {
            return;
        }
        // For example, with candidates {A, B} and output {B} at the threshold, eligible is {B}. If
        // a later tick sees output {}, silenced is {B}. If B keeps playing until kVerdictTimeout,
        // the verdict is empty. If eligible is empty at the threshold, the verdict is empty at
        // once.
        eligible_ = intersection(output, candidates_);
        logLine("sustained after 1.5s: [" + joined(*eligible_) + "]");
        if (eligible_->empty()) {
            decide({});
            return;
        }
    }
    const AppSet silenced = difference(*eligible_, output);
    if (!silenced.empty()) {
        decide(silenced);
    } else if (elapsed >= kVerdictTimeout) {
        decide({});
    }
}

void MediaPauseController::decide(const AppSet& silenced) {
    stopTimer();
    // A verdict always sets stoppedByPause_, even to an empty set, which is how resume knows the
    // evaluation has finished.
    stoppedByPause_ = silenced;
    logLine("verdict: our pause silenced [" + joined(silenced) + "]");
    if (resumeWhenEvaluated_) {
        resumeWhenEvaluated_ = false;
        finishResume();
    }
}

void MediaPauseController::resume() {
    if (!didPause_) {
        return;
    }
    didPause_ = false;
    if (stoppedByPause_) {
        finishResume();
    } else {
        resumeWhenEvaluated_ = true; // the verdict runs it
    }
}

void MediaPauseController::finishResume() {
    const AppSet silenced = stoppedByPause_.value_or(AppSet{});
    stoppedByPause_.reset();
    // One the user restarted meanwhile is playing again: leave it alone.
    const AppSet stillSilent = difference(silenced, processesRunningOutput());
    // If everything the pause silenced is playing again, no play command is sent.
    if (stillSilent.empty()) {
        logLine("our pause silenced nothing that is still silent; not resuming");
        return;
    }
    logLine("resuming [" + joined(stillSilent) + "]");
    send(platform::MediaCommand::play);
}

void MediaPauseController::send(platform::MediaCommand command) {
    // Falls back to the media key when commands are unavailable or when the command returns false.
    if (canSendCommands_) {
        const bool ok = media_->sendCommand(command);
        logLine(std::string("MRMediaRemoteSendCommand(") + (command == platform::MediaCommand::pause ? "pause" : "play") +
                ") -> " + (ok ? "true" : "false"));
        if (ok) {
            return;
        }
    }
    logLine("command unavailable falling back to the play/pause media key");
    postPlayPauseKey();
}

void MediaPauseController::postPlayPauseKey() {
    if (media_ == nullptr) {
        return;
    }
    // The play key (16) in the high half of data1, key down (0x0A) or up
    // (0x0B) in bits 8 to 15.
    media_->postSystemDefinedEvent({14, 8, 0xA00, 0x100A00, -1});
    // The key-up event follows the key-down event, so the pair makes one press.
    media_->postSystemDefinedEvent({14, 8, 0xB00, 0x100B00, -1});
}

MediaPauseController::AppSet MediaPauseController::processesRunningOutput() const {
    AppSet apps;
    // Without system audio nothing counts as playing, so pauseIfPlaying never pauses.
    if (systemAudio_ == nullptr) {
        return apps;
    }
    if (!systemAudio_->canListProcesses()) {
        if (isSystemAudioPlaying()) {
            apps.insert(kSystemAudio);
        }
        return apps;
    }
    const auto objects = systemAudio_->processObjects();
    // A failed process listing also counts as nothing playing.
    if (!objects) {
        return apps;
    }
    for (const auto& process : *objects) {
        if (!process.isRunningOutput.value_or(false)) {
            continue;
        }
        if (process.pid == identity_.ownPid || isOwnProcessTree(process.pid)) {
            continue;
        }
        const auto app = owningApp(process.pid);
        if (!app) {
            continue;
        }
        // The host and its helpers ("<host id>.helper") never count.
        if (hostBundleID_ && (*app == *hostBundleID_ || app->rfind(*hostBundleID_ + ".", 0) == 0)) {
            continue;
        }
        apps.insert(*app);
    }
    return apps;
}

std::optional<std::string> MediaPauseController::owningApp(int pid) const {
    if (workspace_ == nullptr) {
        return std::nullopt;
    }
    // Checks the pid and at most 7 ancestors, returning the first regular app that has a bundle
    // id. A parent of 0 or 1, or none at all, ends the walk without a match.
    for (int step = 0; step < 8; ++step) {
        const auto app = workspace_->applicationWithPid(pid);
        if (app && app->activationPolicy == platform::ActivationPolicy::regular && !app->bundleIdentifier.empty()) {
            return app->bundleIdentifier;
        }
        const auto parent = workspace_->parentProcessId(pid);
        if (!parent || *parent <= 1) {
            return std::nullopt;
        }
        pid = *parent;
    }
    return std::nullopt;
}

bool MediaPauseController::isOwnProcessTree(int pid) const {
    for (int step = 0; step < 8; ++step) { // the process and its first 7 ancestors
        // Matching parentPid as well excludes the host's other children, not only this process's
        // own descendants.
        if (pid == identity_.ownPid || pid == identity_.parentPid) {
            return true;
        }
        const auto parent = workspace_ != nullptr ? workspace_->parentProcessId(pid) : std::nullopt;
        if (!parent || *parent < 2) {
            return false;
        }
        pid = *parent;
    }
    return false;
}

bool MediaPauseController::isSystemAudioPlaying() const {
    // An unknown answer counts as not playing.
    return systemAudio_->isDefaultOutputRunningSomewhere().value_or(false);
}

} // namespace quenbry::widget
