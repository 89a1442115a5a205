#pragma once

#include "quenbry/platform/common/JsonSettingsValues.h"
#include "quenbry/platform/sim/SimFacility.h"

namespace quenbry::platform::sim {

// The program's preferences in the simulated world ("settings"): an object
// of values by key, as the settings file holds them. The fixture sets what a
// previous run saved; the state shows what the program saved.
class SimSettings final : public common::JsonSettingsValues, public SimFacility {
public:
    std::string name() const override { return "settings"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override { return values(); }
    std::vector<std::string> commands() const override { return {"set-setting"}; }
    Json handle(const std::string& op, const Json& request) override;
};

} // namespace quenbry::platform::sim
