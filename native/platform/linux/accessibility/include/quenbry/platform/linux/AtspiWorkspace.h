#pragma once

#include "quenbry/platform/Workspace.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// Applications as the accessibility bus knows them, for desktops whose
// display server tells other clients nothing about windows (Wayland): the
// frontmost application is the one whose window has the active state (the
// one AtspiAccessibility answers for "AXFocusedApplication"), the running
// ones are the registry's applications. A process id comes from the bus; the
// application's name with its first letter upper-cased, as GTK and Qt make
// the class of their X11 windows from it, stands in for the bundle
// identifier and the name, and the process's executable for the bundle
// path; its traits come from both (common::applicationTraits). Applications
// that do not join the bus are not seen.
//
// A Wayland client cannot bring another's window to the front: activate()
// is always false. Activation observers are served by asking which
// application is in front every kPollSeconds on the main loop while any
// observer exists (this process runs no GLib main loop to hear AT-SPI
// events); each poll asks the last frontmost application first and every
// other for at most 0.3 s.
class AtspiWorkspace final : public Workspace {
public:
    static constexpr double kPollSeconds = 0.25;

    explicit AtspiWorkspace(runtime::MainLoop& loop);
    ~AtspiWorkspace() override;
    AtspiWorkspace(const AtspiWorkspace&) = delete;
    AtspiWorkspace& operator=(const AtspiWorkspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> applicationWithPid(int pid) const override;
    bool activate(int pid) override;
    std::optional<int> parentProcessId(int pid) const override;
    ObserverId addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(ObserverId id) override;

    // The bundle identifier of an application with this AT-SPI name: the name
    // with its first letter upper-cased (ASCII), as GTK's default X11 window
    // class; empty for an empty name.
    static std::string bundleIdentifierForName(std::string_view name);

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace quenbry::platform::linuxos
