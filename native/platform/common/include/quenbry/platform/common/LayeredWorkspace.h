#pragma once

#include "quenbry/platform/Workspace.h"

namespace quenbry::platform::common {

// One workspace from two views of the same desktop: the window manager's,
// which sees every window and its pid (sway's tree), and the accessibility
// bus's, which names the applications on it as their toolkits do. The
// window manager says which application is in front and which run; an
// application the bus also knows keeps the bus's description, with the
// traits of both. Where the window manager tells nothing (no focused
// window), the bus answers. Activation and observers go through the window
// manager. Both must outlive this.
class LayeredWorkspace final : public Workspace {
public:
    LayeredWorkspace(Workspace& windows, Workspace& accessibility) : windows_(windows), accessibility_(accessibility) {}

    std::optional<RunningApplication> frontmostApplication() const override;
    std::vector<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> applicationWithPid(int pid) const override;
    bool activate(int pid) override;
    std::optional<int> parentProcessId(int pid) const override;
    ObserverId addActivationObserver(ActivationObserver observer) override;
    void removeActivationObserver(ObserverId id) override;

private:
    // The bus's description of the window manager's application, if any.
    RunningApplication described(const RunningApplication& window) const;

    Workspace& windows_;
    Workspace& accessibility_;
};

} // namespace quenbry::platform::common
