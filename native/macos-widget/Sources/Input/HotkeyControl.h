#pragma once

#include <string>

namespace quenbry::widget {

// The push-to-talk monitor, the Fn capture monitor and the primary hotkey
// monitors, as the application delegate configures them.
class HotkeyControl {
public:
    virtual ~HotkeyControl() = default;
    virtual void rebuildPushToTalkMonitor(const std::string& key) = 0;
    virtual void rebuildPrimaryHotkeyMonitor(const std::string& key) = 0;
    virtual void updatePushToTalkSuspension(bool suspended) = 0;

    // Start-up sequence pieces.
    virtual void configurePushToTalk() = 0;
    virtual void stopPushToTalkMonitor() = 0;
    virtual bool startEventTap() = 0; // false when the tap cannot be created
    virtual void startFallbackMonitors() = 0;
    virtual void startOtherKeyMonitors() = 0;

    // Termination: the push-to-talk monitor, the Fn capture monitor and the
    // primary double-tap monitor if present.
    virtual void stopMonitorsForTermination() = 0;
};

} // namespace quenbry::widget
