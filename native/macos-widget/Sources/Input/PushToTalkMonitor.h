#pragma once

#include "Input/PushToTalkKey.h"
#include "Shared/Log.h"

#include "quenbry/platform/Accessibility.h"
#include "quenbry/platform/Keyboard.h"
#include "quenbry/runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quenbry::widget {

// Watches one key system-wide and reports when it goes down, when it goes up,
// and when another key is typed while it is held. It prefers an event tap,
// which also swallows the key's own events so that no application sees them;
// without one (no accessibility trust) it falls back to passive monitors and
// polls the physical key state to catch a release the monitors missed.
//
// Every tap, monitor and timer it installs is removed by stop() and by its
// destructor, so none of them outlives it.
class PushToTalkMonitor {
public:
    static constexpr double kReleasePollInterval = 0.12;

    // `keyboard` and `accessibility` may be null: no tap can then be created
    // and no event arrives.
    PushToTalkMonitor(platform::Keyboard* keyboard, const platform::Accessibility* accessibility,
                      runtime::MainLoop& loop, LogFn log);
    ~PushToTalkMonitor();
    PushToTalkMonitor(const PushToTalkMonitor&) = delete;
    PushToTalkMonitor& operator=(const PushToTalkMonitor&) = delete;

    std::function<void()> onPress;
    std::function<void()> onRelease;
    std::function<void()> onOtherKeyDown;

    // A new key: a held key is first reported released, then the monitor
    // starts anew. The same key changes nothing.
    void update(const PushToTalkKey& newKey);
    // Removes the tap, the monitors and the poll; a held key is forgotten
    // without onRelease.
    void stop();
    // stop(), then the tap or, failing that, the fallback monitors; then the
    // other-key monitors.
    void start();
    bool startEventTap();
    void startFallbackMonitors();
    void startOtherKeyMonitors();

    const PushToTalkKey& key() const { return key_; }
    bool isConsumingEvents() const { return isConsumingEvents_; }
    bool isKeyPressed() const { return isKeyPressed_; }
    bool isReleasePolling() const { return releasePollTimer_ != nullptr; }
    bool isRunning() const;

private:
    std::optional<platform::InputEvent> handleTapEvent(const platform::InputEvent& event);
    void handleFallbackEvent(const platform::InputEvent& event);
    void handleOtherKeyDown(const platform::InputEvent& event);
    void updateKeyState(bool isPressed);
    void startReleasePolling();
    void pollForKeyRelease();
    void stopReleasePolling();
    bool isPressedIn(std::uint64_t flags) const; // by the device bit, or the flag
    void call(const std::function<void()>& callback) const;

    platform::Keyboard* keyboard_;
    const platform::Accessibility* accessibility_;
    runtime::MainLoop& loop_;
    LogFn log_;
    bool isConsumingEvents_ = false;
    PushToTalkKey key_ = PushToTalkKey::fn();
    std::unique_ptr<platform::EventTap> eventTap_;
    std::vector<platform::EventMonitors::MonitorId> globalMonitors_;
    std::vector<platform::EventMonitors::MonitorId> localMonitors_;
    std::vector<platform::EventMonitors::MonitorId> otherKeyMonitors_;
    runtime::WorkItemHandle releasePollTimer_;
    bool isKeyPressed_ = false;
};

} // namespace quenbry::widget
