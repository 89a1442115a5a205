#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quenbry::textinsertion {

// The frontmost application and, for a browser, its current tab, as the
// widget reports it to the host.
struct FrontmostContext {
    std::optional<std::string> name; // localized name
    // As the system reports it (case unchanged); else the lower-cased one
    // ("" with no frontmost application).
    std::string bundleId;
    std::optional<int> pid;
    bool isBrowser = false; // exactly when browserName is present
    std::optional<std::string> browserName;
    std::optional<std::string> tabTitle;
    std::optional<std::string> windowTitle; // trimmed; absent when empty
    std::optional<std::string> url;
    std::optional<std::string> hostname;
    std::string timestamp; // ISO 8601 UTC with milliseconds, "2025-03-01T09:15:02.431Z"
    std::string platform = "macos";
};

// The browser name of a lower-cased bundle identifier in the table of known
// browsers; none when it is not listed.
std::optional<std::string> knownBrowserName(std::string_view lowerCasedBundleId);

// The window title without a trailing " - <name>" (also em and en dash) of
// the application or browser; none when nothing is left.
std::optional<std::string> strippedTabTitle(const std::optional<std::string>& title, const std::optional<std::string>& appName,
                                            const std::optional<std::string>& browserName);

// The host part of an absolute URL ("https://user@host:8080/x" gives
// "host"); none when the text does not parse as a URL or has no host.
std::optional<std::string> urlHost(std::string_view url);

} // namespace quenbry::textinsertion
