#pragma once

#include "TextInsertionCore.h"

#include "quenbry/platform/Accessibility.h"
#include "quenbry/platform/FileSystem.h"
#include "quenbry/platform/Workspace.h"
#include "quenbry/runtime/Clock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenbry::ax {

using platform::AXElement;

// An application as the addon's exports see it.
struct AppInfo {
    std::string bundleId; // lower-cased; "" when there is none
    int pid = 0;          // 0 when there is none
    bool chromium = false;
    bool electron = false;
};

// An expanded-accessibility attribute that was switched on, and its value to
// put back.
using AttributeRestore = textinsertion::TextInsertionCore::AccessibilityAttributeRestore;

// Lower-cased bundle identifier to (chromium, electron). Only identifiers
// whose bundle could be looked at are kept; entries are never removed.
using FlavorCache = std::map<std::string, std::pair<bool, bool>, std::less<>>;

// The questions every export that looks at another application starts from:
// which application is in front and what it is built on, which element has
// the focus, which element around it accepts text, and what a range of it
// holds. The attribute reads and element rules are the insertion engine's,
// with the addon's element rules switched on. Called under the addon lock.
class AppElementHelpers {
public:
    struct Services {
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        platform::FileSystem& fileSystem;
        runtime::Clock& clock;
        int ownPid = 0; // this process: never expanded, never captured
        // For pasting and typing (the insertion methods); may be null.
        platform::Pasteboard* pasteboard = nullptr;
        platform::Keyboard* keyboard = nullptr;
        const platform::FontCatalog* fonts = nullptr;
    };

    // `cache` outlives the helpers (the addon keeps one for the process).
    AppElementHelpers(Services services, FlavorCache& cache);

    std::pair<bool, bool> detectAppFlavor(const std::string& bundleId, const std::string& bundlePath);
    // The frontmost application; empty (pid 0) when there is none.
    AppInfo frontmostAppInfo();
    // A running application by pid; empty when none runs with it.
    AppInfo appInfoForPid(int pid);
    // The application that owns `element`: `frontmost` when the element's
    // pid cannot be read, is 0 or is the frontmost one, or when no running
    // application has it.
    AppInfo owningAppInfo(AXElement element, const AppInfo& frontmost);
    // The pid of the application whose tree holds `element`.
    std::optional<int> elementPid(AXElement element);

    // Switches on the attributes that make Chromium and Electron
    // applications publish their tree, recording what to put back.
    void activateAccessibility(const AppInfo& app, std::vector<AttributeRestore>& restores);
    // Puts every recorded attribute back, last recorded first; empties the list.
    void restoreAccessibility(std::vector<AttributeRestore>& restores);

    AXElement focusedElement();
    AXElement resolveWritableElement(AXElement element);
    bool isWritableTextField(AXElement element);
    // One line for the log: "role=... subrole=... editable=... settable=... range=... pid=...".
    std::string describeElement(AXElement element);
    // "AXNumberOfCharacters" as a 32-bit integer; absent when unreadable or out of range.
    std::optional<std::int32_t> characterCount(AXElement element);
    // Whether "AXSelectedText" can be set (false when the check fails).
    bool isSelectedTextSettable(AXElement element);
    // The text of a range: "AXStringForRange", else a substring of "AXValue".
    std::optional<std::string> readStringForRange(AXElement element, std::int64_t location, std::int64_t length);

    // The shared attribute readers.
    textinsertion::TextInsertionCore& reader() { return core_; }
    const Services& services() const { return services_; }

private:
    AppInfo appInfo(const platform::RunningApplication& app);

    Services services_;
    FlavorCache& cache_;
    textinsertion::TextInsertionCore core_;
};

} // namespace quenbry::ax
