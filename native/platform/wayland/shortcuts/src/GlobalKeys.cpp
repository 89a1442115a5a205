/*
 * Chooses where global keys come from, based on the environment, and hides the concrete source
 * behind GlobalKeys. The caller only owns the result and stops it by destroying it.
 */
#include "quenbry/platform/wayland/GlobalKeys.h"

#include "quenbry/platform/wayland/PortalShortcuts.h"
#include "quenbry/platform/wayland/SwayKeyBindings.h"

#include <cstdio>
#include <cstdlib>

namespace quenbry::platform::wayland {

namespace {

// Owns either kind of source, so destroying the Holding destroys its source.
template <typename Source>
struct Holding final : GlobalKeys {
    explicit Holding(std::unique_ptr<Source> s) : source(std::move(s)) {}
    std::unique_ptr<Source> source;
};

template <typename Source>
std::unique_ptr<GlobalKeys> holding(std::unique_ptr<Source> source) {
    return source ? std::make_unique<Holding<Source>>(std::move(source)) : nullptr;
}

} // namespace

std::unique_ptr<GlobalKeys> openGlobalKeys(runtime::MainLoop& loop, WaylandVirtualKeyboard& keyboard) {
    // An empty SWAYSOCK counts as unset. Once sway is chosen the portal is not tried, even if
    // binding on sway fails.
    if (const char* sway = std::getenv("SWAYSOCK"); sway != nullptr && *sway != '\0') {
        return holding(SwayKeyBindings::open(loop, keyboard, sway)); // logs why when it cannot
    }
    std::string error;
    if (auto portal = PortalShortcuts::open(loop, keyboard, error)) {
        return holding(std::move(portal));
    }
    std::fprintf(stderr, "[Keyboard] push-to-talk and hotkeys are not available on this compositor: SWAYSOCK is not set and %s\n",
                 error.c_str());
    return nullptr;
}

} // namespace quenbry::platform::wayland
