#pragma once

#include "quenbry/platform/Workspace.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <string>

namespace quenbry::platform::linuxos {

// Applications as an EWMH window manager describes them: the frontmost one
// is the owner of _NET_ACTIVE_WINDOW, the running ones own the windows of
// _NET_CLIENT_LIST. A window's application is its _NET_WM_PID, or where a
// client publishes none (xterm) the pid the server knows for the client
// (X-Resource 1.2; local clients only); the class part of WM_CLASS stands in
// for the bundle identifier and the name, and the process's executable for
// the bundle path. Its traits come from WM_CLASS and the executable
// (common::applicationTraits). Windows whose pid cannot be told belong to no
// known application. Activation goes through the window
// manager (a _NET_ACTIVE_WINDOW request); observers hear of changes to
// _NET_ACTIVE_WINDOW that bring another application to the front.
class X11Workspace final : public Workspace {
public:
    // Null (with `error`) when the display cannot be opened.
    static std::unique_ptr<X11Workspace> open(runtime::MainLoop& loop, const std::string& displayName, std::string& error);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> applicationWithPid(int pid) const override;
    bool activate(int pid) override;
    std::optional<int> parentProcessId(int pid) const override;
    ObserverId addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(ObserverId id) override;

    struct State;

private:
    explicit X11Workspace(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace quenbry::platform::linuxos
