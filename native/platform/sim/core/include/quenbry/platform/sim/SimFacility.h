#pragma once

#include "quenbry/platform/sim/SimJson.h"

#include <functional>
#include <string>
#include <vector>

namespace quenbry::platform::sim {

// One part of the simulated world (applications, files, later the pasteboard,
// keyboard, microphones...). It owns a fixture section and a final-state
// section under its name and may answer control commands. Everything runs on
// the main thread.
class SimFacility {
public:
    virtual ~SimFacility() = default;

    // Section name in fixtures and in the state; unique within a desktop.
    virtual std::string name() const = 0;

    // Facilities this one reads (by name). They must be registered first, so
    // their sections install before this one's. A facility reaches them
    // through the desktop it is built with (SimDesktop::get<T>()).
    virtual std::vector<std::string> dependencies() const { return {}; }

    // Checks a fixture section (`path` is its JSON pointer) and returns the
    // step that installs it. Throws SimError, changing nothing, when the
    // section is malformed; the returned step must not throw. Loading is two
    // steps so that a fixture is installed whole or not at all.
    virtual std::function<void()> load(const Json& section, const std::string& path) = 0;

    // The facility's section of the world's state.
    virtual Json state() const = 0;

    // Control command names ("op") this facility answers; unique within a desktop.
    virtual std::vector<std::string> commands() const { return {}; }

    // Runs one of commands(). Returns the reply's members (the desktop adds
    // "ok": true); throws SimError for bad arguments or a refused action.
    virtual Json handle(const std::string& op, const Json& request) {
        (void)request;
        throw SimError("unsupported op: " + op);
    }
};

} // namespace quenbry::platform::sim
