/*
 * Walks the AT-SPI registry, where the desktop's children are applications and an application's
 * children are its windows. atspiChildren hands out owned references, atspiApplication matches an
 * application to a process id, and atspiFocusedWindow picks a window by its states.
 * AtspiActiveApplication::find combines them. It first rechecks the remembered pid under the
 * time-out in force, then scans every application under a shortened time-out, and remembers the
 * pid of the one it finds for the next call.
 */
#include "AtspiApplications.h"

#include "AtspiBus.h"

#include <algorithm>

namespace quenbry::platform::linuxos {

namespace {

// The count is clamped, so an object that reports 100000 children costs at most 5000 child reads.
constexpr gint kChildrenLimit = 5000;
// How long an application other than the last active one gets to say
// whether its window is active.
constexpr int kBackgroundScanMs = 300;

} // namespace

std::vector<GObjectPtr<AtspiAccessible>> atspiChildren(AtspiAccessible* object, CallError& error) {
    std::vector<GObjectPtr<AtspiAccessible>> result;
    // A failed count sets error and the loop never starts; a failed child read ends the loop with
    // the children read so far, while null children are skipped without an error.
    const gint count = std::min(atspi_accessible_get_child_count(object, error.out()), kChildrenLimit);
    for (gint i = 0; !error && i < count; ++i) {
        GObjectPtr<AtspiAccessible> child(atspi_accessible_get_child_at_index(object, i, error.out()));
        if (child) {
            result.push_back(std::move(child));
        }
    }
    return result;
}

std::optional<int> atspiProcessId(AtspiAccessible* object) {
    CallError error;
    const guint pid = atspi_accessible_get_process_id(object, error.out());
    return error ? std::nullopt : std::optional<int>(static_cast<int>(pid));
}

GObjectPtr<AtspiAccessible> atspiApplication(int pid) {
    AtspiAccessible* desktop = atspiDesktop();
    if (desktop == nullptr) {
        return nullptr;
    }
    CallError error;
    const gint count = atspi_accessible_get_child_count(desktop, error.out());
    for (gint i = 0; !error && i < count; ++i) {
        GObjectPtr<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop, i, error.out()));
        // Unlike atspiChildren, a failed child is cleared and skipped, so one unresponsive
        // application does not end the search for the others.
        if (error) {
            error.clear();
            continue;
        }
        // A failed pid query gives nullopt, which never equals pid, so an application that does
        // not answer cannot match.
        if (app && atspiProcessId(app.get()) == pid) {
            return app;
        }
    }
    return nullptr;
}

// Errors from atspiChildren are ignored: whatever windows were read are still examined, and the
// first active one wins at once.
GObjectPtr<AtspiAccessible> atspiFocusedWindow(AtspiAccessible* app, bool activeOnly) {
    CallError error;
    GObjectPtr<AtspiAccessible> firstShowing;
    for (auto& window : atspiChildren(app, error)) {
        if (atspiHasState(window.get(), ATSPI_STATE_ACTIVE)) {
            return std::move(window);
        }
        if (!firstShowing && atspiHasState(window.get(), ATSPI_STATE_SHOWING)) {
            firstShowing = std::move(window);
        }
    }
    return activeOnly ? nullptr : std::move(firstShowing);
}

GObjectPtr<AtspiAccessible> AtspiActiveApplication::find() {
    AtspiAccessible* desktop = atspiDesktop();
    if (desktop == nullptr) {
        return nullptr;
    }
    if (lastPid_) {
        // If the remembered application still has an active window, it is returned without any
        // scan and lastPid_ stays as it is.
        if (auto app = atspiApplication(*lastPid_); app && atspiFocusedWindow(app.get(), true)) {
            return app;
        }
    }
    GObjectPtr<AtspiAccessible> found;
    {
        // The brace scope ends the short time-out before the pid query below, so that query runs
        // under the time-out in force before.
        ShorterAtspiTimeout brief(kBackgroundScanMs);
        CallError error;
        for (auto& app : atspiChildren(desktop, error)) {
            if (atspiFocusedWindow(app.get(), true)) {
                found = std::move(app);
                break;
            }
        }
    }
    // Clearing lastPid_ when nothing is found, or when the pid cannot be told, makes the next call
    // skip the fast path and scan.
    lastPid_ = found ? atspiProcessId(found.get()) : std::nullopt;
    return found;
}

} // namespace quenbry::platform::linuxos
