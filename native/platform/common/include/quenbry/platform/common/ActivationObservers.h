#pragma once

#include "quenbry/platform/Workspace.h"

#include <map>
#include <vector>

namespace quenbry::platform::common {

// Tells every observer registered now that `app` came to the front. An
// observer may remove itself or another while it is called: a removed one
// is not called afterwards.
inline void notifyActivationObservers(const std::map<Workspace::ObserverId, Workspace::ActivationObserver>& observers,
                                      const RunningApplication& app) {
    std::vector<Workspace::ObserverId> ids;
    for (const auto& entry : observers) {
        ids.push_back(entry.first);
    }
    for (const Workspace::ObserverId id : ids) {
        if (auto it = observers.find(id); it != observers.end()) {
            Workspace::ActivationObserver observer = it->second; // a copy: it may remove itself
            observer(app);
        }
    }
}

} // namespace quenbry::platform::common
