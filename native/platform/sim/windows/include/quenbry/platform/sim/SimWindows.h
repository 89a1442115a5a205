#pragma once

#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimFacility.h"

namespace quenbry::platform::sim {

class SimScreens;

// What the program shows ("windows"): every window of the screens
// facility's window server, front to back, with its name, frame, level,
// alpha, visibility and focus, in the state and through the "windows"
// command, so end-to-end tests can check what the widget shows. Windows
// belong to the program, so a fixture's section (a state loaded back) is
// checked and otherwise ignored.
class SimWindows final : public SimFacility {
public:
    explicit SimWindows(SimDesktop& desktop);

    std::string name() const override { return "windows"; }
    std::vector<std::string> dependencies() const override { return {"screens"}; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"windows"}; }
    Json handle(const std::string& op, const Json& request) override;

private:
    SimScreens& screens_;
};

} // namespace quenbry::platform::sim
