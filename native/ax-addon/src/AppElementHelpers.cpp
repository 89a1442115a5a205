/*
 * Answers which application an element or process belongs to, and what flavour that application
 * has. Most element questions are delegated to a TextInsertionCore built from the same services.
 * Flavour results go into a cache that the caller owns. The runtime passes the same cache to each
 * helper set it builds, so results outlive a rebuilt desktop. activateAccessibility appends
 * restore entries to a caller's vector. restoreAccessibility undoes them and empties that vector,
 * so the two are meant to be called as a pair on one vector.
 */
#include "AppElementHelpers.h"

#include "AxDebugLog.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace quenbry::ax {

namespace {

// The cast to unsigned char keeps tolower's argument in range for bytes above 127. Only single
// bytes are mapped; multibyte characters are not case-folded as a whole.
std::string lowerCased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

textinsertion::TextInsertionCore::ElementRules addonElementRules() {
    textinsertion::TextInsertionCore::ElementRules rules;
    rules.terminalAreaIsWritable = true;
    rules.webAreaFocusMustBeWritable = true;
    return rules;
}

} // namespace

// The core receives every service except ownPid, and its log lines are routed to axLog. The
// element rules are set once, here, before any query runs.
AppElementHelpers::AppElementHelpers(Services services, FlavorCache& cache)
    : services_(services),
      cache_(cache),
      core_({services.accessibility, services.workspace, services.fileSystem, services.clock, services.pasteboard, services.keyboard,
             services.fonts},
            [](const std::string& line) { axLog("%s", line.c_str()); }) {
    core_.setElementRules(addonElementRules());
}

// The pair is (chromium, electron), in the order appInfo unpacks it. A cached answer is reused by
// bundle id. With no bundle path and no cache hit, the result is {false, false} and nothing is
// cached. An empty bundle id is never cached, so such an application is detected anew on each
// call.
std::pair<bool, bool> AppElementHelpers::detectAppFlavor(const std::string& bundleId, const std::string& bundlePath) {
    if (!bundleId.empty()) {
        if (auto cached = cache_.find(bundleId); cached != cache_.end()) {
            return cached->second;
        }
    }
    if (bundlePath.empty()) {
        return {false, false};
    }
    const auto flavor = core_.detectChromiumFlags(bundlePath);
    if (!bundleId.empty()) {
        cache_.emplace(bundleId, flavor);
    }
    return flavor;
}

// The bundle id is lower-cased before the cache lookup, so ids differing only in case share one
// entry. Electron implies Chromium. For example, an app with traits.electronBased and no bundle
// path ends with electron = true and chromium = true.
AppInfo AppElementHelpers::appInfo(const platform::RunningApplication& app) {
    AppInfo info;
    info.bundleId = lowerCased(app.bundleIdentifier);
    info.pid = app.pid;
    std::tie(info.chromium, info.electron) = detectAppFlavor(info.bundleId, app.bundlePath);
    // What the desktop knows of applications without a bundle folder (Linux).
    info.electron = info.electron || app.traits.electronBased;
    info.chromium = info.chromium || app.traits.chromiumBased || info.electron;
    return info;
}

AppInfo AppElementHelpers::frontmostAppInfo() {
    const auto front = services_.workspace.frontmostApplication();
    return front ? appInfo(*front) : AppInfo{};
}

AppInfo AppElementHelpers::appInfoForPid(int pid) {
    const auto app = services_.workspace.applicationWithPid(pid);
    return app ? appInfo(*app) : AppInfo{};
}

// Falls back to `frontmost` when the pid is unknown or zero, or equals the frontmost pid, which
// skips a lookup. It also falls back when the lookup returns pid 0.
AppInfo AppElementHelpers::owningAppInfo(AXElement element, const AppInfo& frontmost) {
    const std::optional<int> pid = elementPid(element);
    if (!pid || *pid == 0 || *pid == frontmost.pid) {
        return frontmost;
    }
    AppInfo owner = appInfoForPid(*pid);
    return owner.pid != 0 ? owner : frontmost;
}

std::optional<int> AppElementHelpers::elementPid(AXElement element) {
    // The platform gives elements no pid of their own: the application
    // element at the top of the element's tree tells it.
    platform::Accessibility& ax = services_.accessibility;
    // The climb stops after 64 parents, so a parent chain that loops back on itself cannot spin
    // forever. Once an AXApplication is reached, it is matched against each running application's
    // element. If none matches, the walk gives up instead of climbing further.
    AXElement current = element;
    for (int steps = 0; current && steps < 64; ++steps) {
        if (core_.elementRole(current) == "AXApplication") {
            for (const auto& app : services_.workspace.runningApplications()) {
                if (ax.applicationElement(app.pid) == current) {
                    return app.pid;
                }
            }
            return std::nullopt;
        }
        current = core_.parentElement(current);
    }
    return std::nullopt;
}

// Nothing is switched for pid 0 or for this process. Entries are appended rather than replacing
// the vector, so several applications can share one restore list.
void AppElementHelpers::activateAccessibility(const AppInfo& app, std::vector<AttributeRestore>& restores) {
    if (app.pid == 0 || app.pid == services_.ownPid) {
        return;
    }
    textinsertion::TextInsertionCore::AppContext context;
    context.bundleId = app.bundleId;
    context.processIdentifier = app.pid;
    auto switched = core_.enableExpandedAccessibilityMode(context);
    restores.insert(restores.end(), switched.begin(), switched.end());
}

// The vector is cleared after restoring, so a second call does not restore the same attributes
// twice.
void AppElementHelpers::restoreAccessibility(std::vector<AttributeRestore>& restores) {
    core_.restoreExpandedAccessibilityMode(restores);
    restores.clear();
}

AXElement AppElementHelpers::focusedElement() { return core_.focusedElement(); }

AXElement AppElementHelpers::resolveWritableElement(AXElement element) { return core_.resolveWritableElement(element); }

bool AppElementHelpers::isWritableTextField(AXElement element) { return core_.isWritableTextField(element); }

// The line is capped at 512 bytes, and snprintf truncates anything longer. A missing role or
// subrole prints as "?", and an unknown pid as 0.
std::string AppElementHelpers::describeElement(AXElement element) {
    if (!element) {
        return "<null>";
    }
    const auto role = core_.elementRole(element);
    const auto subrole = core_.elementSubrole(element);
    const bool isSettable = isSelectedTextSettable(element);
    char line[512];
    std::snprintf(line, sizeof line, "role=%s subrole=%s editable=%d settable=%d range=%d pid=%d", role.value_or("?").c_str(),
                  subrole.value_or("?").c_str(), core_.axBoolAttr(element, "AXEditable") ? 1 : 0, isSettable ? 1 : 0,
                  core_.selectedTextRange(element) ? 1 : 0, elementPid(element).value_or(0));
    return line;
}

// Counts outside the int32 range become nullopt instead of wrapping. For example, 3,000,000,000
// yields nullopt, not a negative number.
std::optional<std::int32_t> AppElementHelpers::characterCount(AXElement element) {
    const auto count = core_.numberOfCharacters(element);
    if (!count || *count < std::numeric_limits<std::int32_t>::min() || *count > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(*count);
}

// A failed query counts as not settable. True needs both a success code and the settable flag.
bool AppElementHelpers::isSelectedTextSettable(AXElement element) {
    const auto settable = services_.accessibility.isAttributeSettable(element, "AXSelectedText");
    return settable.error == platform::axerror::success && settable.settable;
}

std::optional<std::string> AppElementHelpers::readStringForRange(AXElement element, std::int64_t location, std::int64_t length) {
    return core_.currentSubstring(element, platform::AXRange{location, length});
}

} // namespace quenbry::ax
