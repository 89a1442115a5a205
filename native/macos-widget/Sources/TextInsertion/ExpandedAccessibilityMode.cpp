// Switching on, for one operation, the attributes that make Chromium and
// Electron applications publish their accessibility tree.
#include "TextInsertionCore.h"

namespace quenbry::textinsertion {

// Returns only the changes that succeeded, in the order they were made, so
// restoreExpandedAccessibilityMode can undo them. Without a process identifier nothing is changed
// and the list is empty.
std::vector<TextInsertionCore::AccessibilityAttributeRestore> TextInsertionCore::enableExpandedAccessibilityMode(const AppContext& app) {
    std::vector<AccessibilityAttributeRestore> restores;
    if (!app.processIdentifier) {
        return restores;
    }
    platform::Accessibility& ax = services_.accessibility;
    const int pid = *app.processIdentifier;
    auto keep = [&restores](std::optional<AccessibilityAttributeRestore> restore) {
        if (restore) {
            restores.push_back(std::move(*restore));
        }
    };
    // The application element gets the enhanced-interface flag first, then the focused window, if
    // one exists.
    keep(setScopedAccessibilityAttribute(ax.applicationElement(pid), "AXEnhancedUserInterface", true));
    if (const AXElement window = focusedWindowElement(ax.applicationElement(pid))) {
        keep(setScopedAccessibilityAttribute(window, "AXEnhancedUserInterface", true));
    }
    // The manual flag is set only when the system-wide element reports no focused UI element.
    if (!ax.copyAttributeValue(ax.systemWideElement(), "AXFocusedUIElement").as<AXElement>()) {
        keep(setScopedAccessibilityAttribute(ax.applicationElement(pid), "AXManualAccessibility", true));
    }
    return restores;
}

std::optional<TextInsertionCore::AccessibilityAttributeRestore>
TextInsertionCore::setScopedAccessibilityAttribute(AXElement element, const std::string& attribute, bool value) {
    // A missing or unreadable previous value is recorded as false, so restoring writes false
    // rather than leaving the attribute unset.
    const bool previous = axOptionalBoolAttr(element, attribute).value_or(false);
    const platform::AXError error = services_.accessibility.setAttributeValue(element, attribute, value);
    // On failure nothing is recorded, so the restore step never touches an attribute this call did
    // not change.
    if (error != platform::axerror::success) {
        log("failed to set " + attribute + " (" + std::to_string(error) + ")");
        return std::nullopt;
    }
    log("set " + attribute + "=" + (value ? "true" : "false"));
    return AccessibilityAttributeRestore{element, attribute, previous};
}

void TextInsertionCore::restoreExpandedAccessibilityMode(const std::vector<AccessibilityAttributeRestore>& restores) {
    // Changes are undone in reverse order. If the same element and attribute appear twice, the
    // earliest saved value is written last.
    for (auto it = restores.rbegin(); it != restores.rend(); ++it) {
        const platform::AXError error = services_.accessibility.setAttributeValue(it->element, it->attribute, it->restoreValue);
        if (error != platform::axerror::success) {
            log("failed to restore " + it->attribute + " (" + std::to_string(error) + ")");
        }
    }
}

} // namespace quenbry::textinsertion
