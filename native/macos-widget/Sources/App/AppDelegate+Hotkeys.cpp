// The primary hotkey: one tap, double-tap or chord monitor built from the
// host's hotkey string.
#include "App/AppDelegate.h"
#include "Input/HotkeySpecs.h"

#include "quenbry/runtime/WorkItem.h"

namespace quenbry::widget {

// Each factory returns null when the hotkey string yields no spec of its kind.
// rebuildPrimaryHotkeyMonitor relies on this to choose a single monitor type.
std::shared_ptr<ModifierSingleTapMonitor> AppDelegate::makePrimarySingleTapMonitor(const std::string& hotkey) {
    const auto spec = primarySingleTapSpec(hotkey);
    if (!spec) {
        return nullptr;
    }
    return std::make_shared<ModifierSingleTapMonitor>(platform_.keyboard, mainLoop_, *spec);
}

std::shared_ptr<ModifierDoubleTapMonitor> AppDelegate::makePrimaryDoubleTapMonitor(const std::string& hotkey) {
    const auto spec = primaryDoubleTapSpec(hotkey);
    if (!spec) {
        return nullptr;
    }
    return std::make_shared<ModifierDoubleTapMonitor>(platform_.keyboard, mainLoop_, *spec);
}

std::shared_ptr<ModifierChordMonitor> AppDelegate::makePrimaryChordMonitor(const std::string& hotkey) {
    const auto spec = primaryChordSpec(hotkey);
    if (!spec) {
        return nullptr;
    }
    return std::make_shared<ModifierChordMonitor>(platform_.keyboard, mainLoop_, *spec);
}

// Stops each monitor before releasing it. After a rebuild at most one is set, but all three are
// checked.
void AppDelegate::stopPrimaryHotkeyMonitors() {
    if (primarySingleTapMonitor) {
        primarySingleTapMonitor->stop();
    }
    if (primaryDoubleTapMonitor) {
        primaryDoubleTapMonitor->stop();
    }
    if (primaryChordMonitor) {
        primaryChordMonitor->stop();
    }
    primarySingleTapMonitor.reset();
    primaryDoubleTapMonitor.reset();
    primaryChordMonitor.reset();
}

// Tears down the old monitors first, so a unified trigger key, or a hotkey matching no spec,
// leaves none running. The kinds are tried in the order single tap, double tap, chord, and the
// first that yields a spec wins.
void AppDelegate::rebuildPrimaryHotkeyMonitor(const std::string& hotkey) {
    using runtime::weakTask;
    stopPrimaryHotkeyMonitors();
    if (isUnifiedTriggerKey()) {
        return; // the push-to-talk key's gestures serve the primary hotkey
    }
    // Each callback reaches the delegate through this weak reference via weakTask rather than
    // holding it directly.
    const std::weak_ptr<AppDelegate> weak = weak_from_this();
    if (auto single = makePrimarySingleTapMonitor(hotkey)) {
        single->onSingleTap = weakTask(weak, [](AppDelegate& self) {
            self.send("widget-bridge:toggle-recording");
            self.logLine("primary hotkey single tap");
        });
        single->start();
        primarySingleTapMonitor = std::move(single);
    } else if (auto doubleTap = makePrimaryDoubleTapMonitor(hotkey)) {
        doubleTap->onDoubleTap = weakTask(weak, [](AppDelegate& self) {
            self.send("widget-bridge:toggle-recording");
            self.logLine("primary hotkey double tap");
        });
        // In double-tap mode a lone tap only stops a recording that is in progress; it never
        // starts one.
        doubleTap->onSingleTap = weakTask(weak, [](AppDelegate& self) {
            if (self.currentPhase == BridgePhase::recording) {
                self.send("widget-bridge:stop-recording");
                self.logLine("primary hotkey single tap \u2192 stop recording");
            }
        });
        doubleTap->start();
        primaryDoubleTapMonitor = std::move(doubleTap);
    } else if (auto chord = makePrimaryChordMonitor(hotkey)) {
        chord->onChord = weakTask(weak, [](AppDelegate& self) {
            self.send("widget-bridge:toggle-recording");
            self.logLine("primary hotkey chord");
        });
        chord->start();
        primaryChordMonitor = std::move(chord);
    }
}

} // namespace quenbry::widget
