#pragma once

// The registry's applications and their windows, as the accessibility and
// the workspace backends both read them (so both agree on which application
// is in front).
#include "AtspiCall.h"

#include <optional>
#include <vector>

namespace quenbry::platform::linuxos {

// The children of an object (at most 5000); `error` holds the first failure.
std::vector<GObjectPtr<AtspiAccessible>> atspiChildren(AtspiAccessible* object, CallError& error);
// The process of an application (asked of the bus); none when it cannot be told.
std::optional<int> atspiProcessId(AtspiAccessible* object);
// The registry's application of a running pid (a new reference), or null.
GObjectPtr<AtspiAccessible> atspiApplication(int pid);
// The application's active window; unless `activeOnly`, else its first
// showing one.
GObjectPtr<AtspiAccessible> atspiFocusedWindow(AtspiAccessible* app, bool activeOnly);

// Finds the application whose window is active. The one found last time is
// asked first with the time-out in force; the others, one of which may not
// answer at all, only briefly (0.3 s), so a frozen application in the
// background does not hold up every search.
class AtspiActiveApplication {
public:
    // A new reference, or null when no application has an active window.
    GObjectPtr<AtspiAccessible> find();

private:
    std::optional<int> lastPid_;
};

} // namespace quenbry::platform::linuxos
