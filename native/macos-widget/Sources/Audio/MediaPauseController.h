#pragma once

#include "Audio/MediaPause.h"
#include "Shared/Log.h"

#include "quenbry/platform/MediaControl.h"
#include "quenbry/platform/SystemAudio.h"
#include "quenbry/platform/Workspace.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quenbry::widget {

// Pauses whatever is playing when a recording starts and, when it ends,
// resumes only what the pause actually silenced and what is still silent.
// The pause command goes to whichever player the system considers current,
// so the controller watches which applications fell silent: those still
// producing audio 1.5 s after the pause and silent within 4 s are the ones
// it paused. Main thread only.
class MediaPauseController final : public MediaPause {
public:
    using AppSet = std::set<std::string>;

    // This program's own process id and its parent's (the host's).
    struct ProcessIdentity {
        int ownPid = 0;
        int parentPid = 0;
    };

    static constexpr double kPollInterval = 0.25;
    static constexpr double kSustainThreshold = 1.5;
    static constexpr double kVerdictTimeout = 4.0;

    // Any of `workspace`, `systemAudio` and `media` may be null: then no
    // process can be named, nothing counts as playing, or no command is sent.
    MediaPauseController(runtime::MainLoop& mainLoop, platform::Workspace* workspace, platform::SystemAudio* systemAudio,
                         platform::MediaControl* media, LogFn log, ProcessIdentity identity);
    ~MediaPauseController() override;

    // MediaPause
    void setEnabled(bool enabled) override { isEnabled_ = enabled; }
    void pauseIfPlaying() override;
    bool didPause() const override { return didPause_; }
    // The resume step, when the recording ends.
    void resume() override;

    bool isEnabled() const { return isEnabled_; }
    const AppSet& candidates() const { return candidates_; }
    const std::optional<AppSet>& eligible() const { return eligible_; }
    const std::optional<AppSet>& stoppedByPause() const { return stoppedByPause_; }
    bool resumeWhenEvaluated() const { return resumeWhenEvaluated_; }
    bool isVerifying() const { return pollTimer_ != nullptr; }

    // The applications producing audio now, by bundle identifier, without
    // this program, the host and their processes.
    AppSet processesRunningOutput() const;

private:
    void startVerification();
    void tick();
    void decide(const AppSet& silenced);
    void finishResume();
    void send(platform::MediaCommand command);
    void postPlayPauseKey();
    std::optional<std::string> owningApp(int pid) const;
    bool isOwnProcessTree(int pid) const;
    bool isSystemAudioPlaying() const;
    void stopTimer();
    void logLine(const std::string& message) const { log_("MediaPause", message); }

    runtime::MainLoop& mainLoop_;
    platform::Workspace* workspace_;
    platform::SystemAudio* systemAudio_;
    platform::MediaControl* media_;
    LogFn log_;
    ProcessIdentity identity_;
    std::optional<std::string> hostBundleID_; // the host application's, looked up once
    bool canSendCommands_ = false;            // looked up once

    bool isEnabled_ = true;
    bool didPause_ = false;
    AppSet candidates_;
    std::optional<AppSet> eligible_;
    std::optional<AppSet> stoppedByPause_;
    bool resumeWhenEvaluated_ = false;
    runtime::WorkItemHandle pollTimer_;
    runtime::TimePoint pausedAt_;
    std::shared_ptr<MediaPauseController*> self_ = std::make_shared<MediaPauseController*>(this);
};

} // namespace quenbry::widget
