#pragma once

// What every AT-SPI backend of the process shares: libatspi keeps one
// connection and one call time-out for the whole process.
#include <atspi/atspi.h>

namespace quenbry::platform::linuxos {

// The registry's desktop (the parent of every application), or null when
// there is no accessibility bus. The bus is opened on the first call, once
// per process (libatspi does not try again); the desktop lives as long as
// the process.
AtspiAccessible* atspiDesktop();

// The time-out in force for every call (milliseconds; also applied to
// applications that started lately, which libatspi would otherwise allow
// longer; -1 while libatspi's own applies). Every user sets it through
// these, so each knows what is in force.
int atspiTimeoutMs();
void setAtspiTimeoutMs(int ms);

// A shorter time-out for a scope (a scan of applications of which one may
// not answer at all): at most `ms`, the one in force before afterwards.
class ShorterAtspiTimeout {
public:
    explicit ShorterAtspiTimeout(int ms);
    ~ShorterAtspiTimeout();
    ShorterAtspiTimeout(const ShorterAtspiTimeout&) = delete;
    ShorterAtspiTimeout& operator=(const ShorterAtspiTimeout&) = delete;

private:
    int previous_;
};

// Whether the object has the state (false when it cannot be asked).
bool atspiHasState(AtspiAccessible* object, AtspiStateType state);

} // namespace quenbry::platform::linuxos
