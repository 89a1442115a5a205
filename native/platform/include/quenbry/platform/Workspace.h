#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::platform {

enum class ActivationPolicy { regular, accessory, prohibited };

// What the desktop knows an application to be from its identity there (its
// window class, app id, accessibility name or executable), for desktops
// whose applications have no bundle folder to look into. The engine adds
// these to what it finds itself.
struct ApplicationTraits {
    bool terminal = false;
    bool chromiumBased = false;
    bool electronBased = false; // always with chromiumBased

    bool operator==(const ApplicationTraits&) const = default;
};

// A running application as the workspace reports it. `bundleIdentifier`,
// `localizedName` and `bundlePath` are empty when the application has none.
struct RunningApplication {
    std::string bundleIdentifier;
    std::string localizedName;
    int pid = 0;
    std::string bundlePath;
    ActivationPolicy activationPolicy = ActivationPolicy::regular;
    ApplicationTraits traits;

    bool operator==(const RunningApplication&) const = default;
};

// Running applications, the frontmost one, activation and process ancestry.
// Called on the main thread only.
class Workspace {
public:
    using ActivationObserver = std::function<void(const RunningApplication&)>;
    using ObserverId = std::uint64_t;

    virtual ~Workspace() = default;

    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // Every running application, in ascending pid order.
    virtual std::vector<RunningApplication> runningApplications() const = 0;
    virtual std::optional<RunningApplication> applicationWithPid(int pid) const = 0;
    // Brings the application to the front; false when no such application runs.
    virtual bool activate(int pid) = 0;
    // Parent process id of any process; none when it cannot be read.
    virtual std::optional<int> parentProcessId(int pid) const = 0;

    // Calls `observer` on the main loop, after the change, each time another
    // application becomes frontmost. The observer is not called once removed.
    virtual ObserverId addActivationObserver(ActivationObserver observer) = 0;
    virtual void removeActivationObserver(ObserverId id) = 0;
};

} // namespace quenbry::platform
