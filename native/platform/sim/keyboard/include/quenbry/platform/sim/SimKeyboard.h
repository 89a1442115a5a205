#pragma once

#include "quenbry/platform/Accessibility.h"
#include "quenbry/platform/Keyboard.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFacility.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

// The simulated keyboard. Every event, from a key the user presses or from
// post(), goes the same way: enabled taps first (hardware level, then
// session level, most recently created first; a swallowed event goes no
// further), then the monitors (local ones when this process is frontmost,
// global ones otherwise), then the frontmost application, which records it.
//
// The physical state (keys down, Caps Lock) is what the hardware reports; a
// missed release puts a key up without any event, so the event stream and
// the physical state can disagree, as they do on a real desktop.
//
// Taps can be created only while the accessibility trust check passes.
// Facility "keyboard", commands "key-down", "key-up", "missed-release" and
// "disable-taps" (see docs/sim-desktop.md).
class SimKeyboard final : public Keyboard, public SimFacility {
public:
    // What the frontmost application received, in order.
    struct Received {
        int pid = 0;
        std::string bundleId;
        InputEvent event;
    };
    // Where one event went.
    struct Delivery {
        bool swallowed = false;         // a tap or a local monitor kept it
        std::optional<int> receiverPid; // the application that received it
    };
    using ReceiveListener = std::function<void(const RunningApplication&, const InputEvent&)>;

    // `ownPid`: the process using this keyboard; its posted events carry it
    // and it gets local rather than global monitor deliveries when frontmost.
    // `accessibility` gates tap creation (null: always trusted).
    SimKeyboard(SimDesktop& desktop, int ownPid, const Accessibility* accessibility = nullptr);
    ~SimKeyboard() override;

    // What the user does. A modifier key (Command, Shift, Option, Control on
    // either side, Fn, Caps Lock) produces flags-changed events; any other key
    // key-down and key-up, a key-down of a key already down being an
    // auto-repeat. Throws SimError when a key goes up that is not down, or a
    // modifier goes down twice.
    Delivery keyDown(std::uint16_t keyCode, std::string characters = {});
    Delivery keyUp(std::uint16_t keyCode);
    // The key goes up without any event reaching anyone.
    void missRelease(std::uint16_t keyCode);
    // The system switches every enabled tap off; each one's callback gets
    // `reason` (tapDisabledByTimeout or tapDisabledByUserInput). Returns how
    // many were switched off.
    int disableTaps(InputEventType reason);

    const std::vector<Received>& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    // Enabled taps right now.
    int enabledTapCount() const;
    // Called for each event an application receives (for facilities that
    // act on keys, e.g. an editor's paste shortcut).
    Workspace::ObserverId addReceiveListener(ReceiveListener listener);
    void removeReceiveListener(Workspace::ObserverId id);

    // Keyboard
    std::unique_ptr<EventTap> createEventTap(EventTapLocation location, InputEventMask mask,
                                             EventTapCallback callback) override;
    bool isKeyDown(std::uint16_t keyCode) const override { return keysDown_.contains(keyCode); }
    std::uint64_t modifierFlags() const override;
    void post(const InputEvent& event) override;
    MonitorId addGlobalMonitor(InputEventMask mask, GlobalHandler handler) override;
    MonitorId addLocalMonitor(InputEventMask mask, LocalHandler handler) override;
    void removeMonitor(MonitorId id) override;

    // SimFacility
    std::string name() const override { return "keyboard"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override {
        return {"key-down", "key-up", "missed-release", "disable-taps"};
    }
    Json handle(const std::string& op, const Json& request) override;

    struct Tap;
    using Taps = std::vector<std::shared_ptr<Tap>>;

private:
    struct Monitor {
        bool global;
        InputEventMask mask;
        GlobalHandler globalHandler;
        LocalHandler localHandler;
    };

    Delivery deliver(InputEvent event);
    InputEvent hardwareEvent(InputEventType type, std::uint16_t keyCode) const;

    SimDesktop& desktop_;
    const int ownPid_;
    const Accessibility* accessibility_;
    std::shared_ptr<Taps> taps_ = std::make_shared<Taps>();
    std::uint64_t tapSequence_ = 0;
    std::map<MonitorId, Monitor> monitors_;
    MonitorId nextMonitorId_ = 1;
    std::set<std::uint16_t> keysDown_;
    bool capsLock_ = false;
    std::vector<Received> received_;
    std::map<Workspace::ObserverId, ReceiveListener> receiveListeners_;
    Workspace::ObserverId nextListenerId_ = 1;
    // Held weakly by posted deliveries, which must not outlive the keyboard.
    std::shared_ptr<SimKeyboard*> self_ = std::make_shared<SimKeyboard*>(this);
};

// The modifier a key code is (flag and side bit), or nothing for other keys.
struct SimModifierKey {
    std::uint64_t flag = 0;
    std::uint64_t deviceBit = 0;
};
std::optional<SimModifierKey> simModifierKey(std::uint16_t keyCode);

} // namespace quenbry::platform::sim
