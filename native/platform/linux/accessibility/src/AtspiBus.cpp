#include "AtspiBus.h"

#include "AtspiCall.h"

#include <algorithm>

namespace quenbry::platform::linuxos {

namespace {

// libatspi's own (800 ms, 15 s for applications that started lately) until
// someone sets one.
constexpr int kLibatspiDefault = -1;
int timeoutInForce = kLibatspiDefault;

} // namespace

AtspiAccessible* atspiDesktop() {
    // atspi_init answers 1 ("already done") after a failed first call too,
    // so its first answer is kept. libatspi answers from its caches only
    // while a GLib main loop keeps them current; these processes run none,
    // so every read asks the application.
    static AtspiAccessible* const desktop = atspi_init() <= 1 ? atspi_get_desktop(0) : nullptr;
    return desktop;
}

int atspiTimeoutMs() { return timeoutInForce; }

void setAtspiTimeoutMs(int ms) {
    ms = std::max(ms, 1);
    if (ms != timeoutInForce) {
        atspi_set_timeout(ms, ms);
        timeoutInForce = ms;
    }
}

ShorterAtspiTimeout::ShorterAtspiTimeout(int ms) : previous_(timeoutInForce) {
    setAtspiTimeoutMs(previous_ == kLibatspiDefault ? ms : std::min(ms, previous_));
}

ShorterAtspiTimeout::~ShorterAtspiTimeout() {
    if (previous_ != kLibatspiDefault) {
        setAtspiTimeoutMs(previous_);
    } else if (timeoutInForce != kLibatspiDefault) {
        atspi_set_timeout(800, 15000);
        timeoutInForce = kLibatspiDefault;
    }
}

bool atspiHasState(AtspiAccessible* object, AtspiStateType state) {
    GObjectPtr<AtspiStateSet> states(atspi_accessible_get_state_set(object));
    return states && atspi_state_set_contains(states.get(), state);
}

} // namespace quenbry::platform::linuxos
