#pragma once

#include "quenbry/platform/Workspace.h"
#include "quenbry/runtime/MainLoop.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform::wayland {

class SwayIpc;

// Applications as sway's window tree describes them: every window, native
// Wayland and Xwayland alike, with the pid sway knows for it, whether or not
// the application joins the accessibility bus (terminals such as foot do
// not). The frontmost application is the owner of the focused window; a
// window's app id (native) or the class of its WM_CLASS (Xwayland) stands in
// for the bundle identifier and the name, the process's executable for the
// bundle path, and its traits come from those names and the executable.
// activate() focuses the application's window (criteria `[pid=N] focus`).
// Observers are served by asking for the tree every kPollSeconds on the main
// loop while any observer exists. Every request waits at most 2 s; a sway
// that stopped answering gives no applications.
class SwayWorkspace final : public Workspace {
public:
    static constexpr double kPollSeconds = 0.25;

    // Null (with `error`) when nothing listens at `socketPath` ($SWAYSOCK).
    static std::unique_ptr<SwayWorkspace> open(runtime::MainLoop& loop, const std::string& socketPath, std::string& error);
    ~SwayWorkspace() override;
    SwayWorkspace(const SwayWorkspace&) = delete;
    SwayWorkspace& operator=(const SwayWorkspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> applicationWithPid(int pid) const override;
    bool activate(int pid) override;
    std::optional<int> parentProcessId(int pid) const override;
    ObserverId addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(ObserverId id) override;

    // The windows of a tree (sway's GET_TREE reply), in tree order, and which
    // one has the focus; without bundle paths (and traits from the names
    // only). A reply of unexpected shape gives none.
    struct Windows {
        std::vector<RunningApplication> all;
        std::optional<RunningApplication> focused;
    };
    static Windows windowsOfTree(std::string_view reply);

    struct State;

private:
    explicit SwayWorkspace(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

} // namespace quenbry::platform::wayland
