// The frontmost application and, for browsers, the current tab's title and address.
#include "FrontmostContext.h"

#include "TextInsertionCore.h"

#include "quenbry/text/Whitespace.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <deque>
#include <utility>

namespace quenbry::textinsertion {

namespace {

// The table is keyed by lowercase bundle identifier, and several identifiers can map to one
// display name. knownBrowserName searches it linearly, and the entry count must equal the array
// bound of 17.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kKnownBrowserNames{{
    {"com.apple.safari", "Safari"},
    {"com.apple.safaritechnologypreview", "Safari Technology Preview"},
    {"com.google.chrome", "Chrome"},
    {"com.google.chrome.beta", "Chrome"},
    {"com.google.chrome.dev", "Chrome"},
    {"com.google.chrome.canary", "Chrome"},
    {"com.microsoft.edgemac", "Edge"},
    {"com.brave.browser", "Brave"},
    {"company.thebrowser.browser", "Arc"},
    {"company.thebrowser.dia", "Dia"},
    {"org.mozilla.firefox", "Firefox"},
    {"org.mozilla.firefoxdeveloperedition", "Firefox"},
    {"org.mozilla.nightly", "Firefox"},
    {"com.vivaldi.vivaldi", "Vivaldi"},
    {"com.operasoftware.opera", "Opera"},
    {"app.zen-browser.zen", "Zen"},
    {"com.kagi.kagimacos", "Orion"},
}};

// The web-area search stops at whichever comes first: 0.25 s of clock time or 400 elements
// examined.
constexpr double kWebAreaSearchSeconds = 0.25;
constexpr int kWebAreaSearchMaxElements = 400;
// Children are read only for elements at depth 11 or less, so the deepest elements ever queued are
// at depth 12.
constexpr int kWebAreaSearchMaxExpandedDepth = 11;
// A per-request timeout set on the application element before any query to it.
constexpr double kMessagingTimeoutSeconds = 0.25;
// A 75 ms wait after switching an accessibility flag, before the window is searched again.
constexpr std::uint64_t kExpandSettleUs = 75000;

// Empty text becomes nullopt. Whitespace is not trimmed here.
std::optional<std::string> nonEmpty(std::string_view text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// Trims first, so text made only of whitespace also becomes nullopt.
std::optional<std::string> trimmedNonEmpty(const std::optional<std::string>& text) {
    return text ? nonEmpty(text::trimWhitespaceAndNewlines(*text)) : std::nullopt;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "2025-03-01T09:15:02.431Z"
std::string internetDateTime(runtime::WallTime when) {
    using namespace std::chrono;
    // Truncates to whole milliseconds, splits the value into a UTC day and a time within that day,
    // then formats it with a trailing Z. For example, 1500 ms after the epoch gives
    // 1970-01-01T00:00:01.500Z.
    const auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count();
    const auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(millis)));
    const year_month_day date(days);
    const auto inDay = milliseconds(millis) - duration_cast<milliseconds>(days.time_since_epoch());
    const hh_mm_ss<milliseconds> time(inDay);
    // 32 bytes hold the 24 formatted characters plus the terminator when the year has four digits.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                  static_cast<int>(time.subseconds().count()));
    return buffer;
}

} // namespace

// Matches exactly, and every table key is lowercase, so a mixed-case identifier finds nothing.
std::optional<std::string> knownBrowserName(std::string_view lowerCasedBundleId) {
    for (const auto& [id, name] : kKnownBrowserNames) {
        if (id == lowerCasedBundleId) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

// Removes a trailing " - name", " — name" or " – name", where name is the app name or the browser
// name, then trims again. Within each separator the app name is checked before the browser name.
// So with app name Viewer and browser name Browser, the title "Docs - Viewer - Browser" loses only
// " - Browser", and "Docs - Viewer" remains.
std::optional<std::string> strippedTabTitle(const std::optional<std::string>& title, const std::optional<std::string>& appName,
                                            const std::optional<std::string>& browserName) {
    if (!title) {
        return std::nullopt;
    }
    std::string result(text::trimWhitespaceAndNewlines(*title));
    if (result.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (const auto& name : {appName, browserName}) {
        if (name) {
            names.push_back(*name);
        }
    }
    for (std::string_view separator : {" - ", " \u2014 ", " \u2013 "}) {
        for (const std::string& name : names) {
            const std::string suffix = std::string(separator) + name;
            if (endsWith(result, suffix)) {
                result.erase(result.size() - suffix.size());
            }
        }
    }
    // If stripping leaves nothing or only whitespace, the result is nullopt.
    return nonEmpty(text::trimWhitespaceAndNewlines(result));
}

std::optional<std::string> urlHost(std::string_view url) {
    // scheme ":" "//" authority, where the scheme is a letter followed by
    // letters, digits, "+", "-" or ".".
    for (char c : url) {
        // Any control character, space or DEL anywhere in the address rejects it.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            return std::nullopt;
        }
    }
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0]))) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    // Only addresses with "//" directly after the scheme yield a host. For example, "mailto:a@b"
    // returns nullopt.
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//") {
        return std::nullopt;
    }
    rest.remove_prefix(2);
    // The authority ends at the first "/", "?" or "#", and the last "@" in it separates user
    // information from the host.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string_view::npos ? std::nullopt : nonEmpty(authority.substr(1, close - 1));
    }
    return nonEmpty(authority.substr(0, authority.find(':')));
}

// Searches breadth-first, so the shallowest web area in the window is returned. A default
// AXElement means none was found within the limits.
TextInsertionCore::AXElement TextInsertionCore::findWebAreaBounded(AXElement root) {
    const auto deadline = services_.clock.now() + runtime::toSteady(runtime::Seconds(kWebAreaSearchSeconds));
    std::deque<std::pair<AXElement, int>> queue{{root, 0}};
    int examined = 0;
    while (!queue.empty()) {
        // The limits are checked before each element, so at most 400 elements are examined. The
        // deadline is only noticed between elements.
        if (services_.clock.now() > deadline || examined >= kWebAreaSearchMaxElements) {
            break;
        }
        const auto [element, depth] = queue.front();
        queue.pop_front();
        ++examined;
        if (elementRole(element) == "AXWebArea") {
            return element;
        }
        if (depth <= kWebAreaSearchMaxExpandedDepth) {
            const auto children = read(element, "AXChildren");
            if (const auto* list = children.as<std::vector<AXElement>>()) {
                for (AXElement child : *list) {
                    queue.emplace_back(child, depth + 1);
                }
            }
        }
    }
    return {};
}

// Sets the name, timestamp, process id and bundle id for any frontmost app. The window title, tab
// title, address and host are filled only for apps recognised as browsers, and only when
// accessibility is trusted.
FrontmostContext TextInsertionCore::detectFrontmostContext() {
    const auto front = services_.workspace.frontmostApplication();
    const AppContext ctx = detectApp();
    FrontmostContext context;
    context.name = front ? nonEmpty(front->localizedName) : std::nullopt;
    context.timestamp = internetDateTime(services_.clock.wallNow());
    context.pid = ctx.processIdentifier;

    std::optional<std::string> browserName;
    // Browser detection runs in this order: the known table; then other identifiers with the
    // prefix tested below that do not contain ".app."; then any app flagged Chromium-based and not
    // Electron-based, which is named by its localized name.
    if (!ctx.bundleId.empty()) {
        if (auto known = knownBrowserName(ctx.bundleId)) {
            browserName = known;
        } else if (ctx.bundleId.rfind("com.google.chrome", 0) == 0 && ctx.bundleId.find(".app.") == std::string::npos) {
            browserName = "Chrome";
        } else if (ctx.isChromiumBased && !ctx.isElectronBased) {
            // browserName stays nullopt here if the app has no localized name, so such an app does
            // not count as a browser.
            browserName = context.name;
        }
    }
    // The workspace's bundle identifier wins when it is non-empty; otherwise the identifier from
    // detectApp is used.
    context.bundleId = front && !front->bundleIdentifier.empty() ? front->bundleIdentifier : ctx.bundleId;
    context.browserName = browserName;
    context.isBrowser = browserName.has_value();
    // Non-browsers, apps without a process id, and processes lacking accessibility trust return
    // with only the basic fields set.
    if (!browserName || !ctx.processIdentifier || !services_.accessibility.isProcessTrusted()) {
        return context;
    }

    platform::Accessibility& ax = services_.accessibility;
    const AXElement app = ax.applicationElement(*ctx.processIdentifier);
    // Bounds each accessibility request to this app to 0.25 s.
    ax.setMessagingTimeout(app, kMessagingTimeoutSeconds);
    std::optional<std::string> windowTitle;
    AXElement webArea;
    if (const AXElement window = focusedWindowElement(app)) {
        windowTitle = axStringAttr(window, "AXTitle");
        webArea = findWebAreaBounded(window);
    }
    std::vector<AccessibilityAttributeRestore> restores;
    // When no web area is found, flags are switched on one at a time, each followed by a settle
    // wait and a fresh search. The manual flag comes first; if that still finds nothing, the
    // enhanced-interface flag follows.
    if (!webArea && ctx.isChromiumBased) {
        if (auto restore = setScopedAccessibilityAttribute(app, "AXManualAccessibility", true)) {
            restores.push_back(*restore);
        }
        sleepMicroseconds(kExpandSettleUs);
        if (const AXElement window = focusedWindowElement(app)) {
            // A window title read before the flags were set is kept.
            if (!windowTitle) {
                windowTitle = axStringAttr(window, "AXTitle");
            }
            webArea = findWebAreaBounded(window);
        }
        if (!webArea) {
            if (auto restore = setScopedAccessibilityAttribute(app, "AXEnhancedUserInterface", true)) {
                restores.push_back(*restore);
            }
            sleepMicroseconds(kExpandSettleUs);
            if (const AXElement window = focusedWindowElement(app)) {
                webArea = findWebAreaBounded(window);
            }
        }
    }
    if (webArea) {
        // The address may come back as a URL value or as a plain string. If it is neither, the
        // document attribute is used instead.
        const auto address = read(webArea, "AXURL");
        if (const auto* link = address.as<platform::AXURL>()) {
            context.url = link->absoluteString;
        } else if (const auto* text = address.as<std::string>()) {
            context.url = *text;
        } else {
            context.url = axStringAttr(webArea, "AXDocument");
        }
        context.tabTitle = trimmedNonEmpty(axStringAttr(webArea, "AXTitle"));
    }
    // Without a web-area title, the window title is used, with the app's and browser's names
    // stripped from its end.
    if (!context.tabTitle) {
        context.tabTitle = strippedTabTitle(windowTitle, context.name, browserName);
    }
    context.hostname = context.url ? urlHost(*context.url) : std::nullopt;
    // browserName always holds a value here, because of the early return above.
    log("frontmost-context: " + ctx.bundleId + " browser=" + *browserName + " webArea=" + (webArea ? "true" : "false") +
        " url=" + (context.url ? "true" : "false"));
    context.windowTitle = trimmedNonEmpty(windowTitle);
    // Any flags switched on above are restored in reverse order before returning. Paths that
    // return earlier set no flags.
    restoreExpandedAccessibilityMode(restores);
    return context;
}

} // namespace quenbry::textinsertion
