/*
 * Tells an application's kind (terminal, Chromium-based, Electron) from the names a desktop gives
 * it and from its executable. Each name is lower-cased and matched against fixed lists: terminals
 * and Electron applications by exact name, Chromium browsers by prefix. applicationTraits merges
 * the traits of every name and of the executable's file name. It then looks beside the executable
 * for Electron's resources.
 */
#include "quenbry/platform/common/ApplicationIdentities.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quenbry::platform::common {

namespace {

// Terminal emulators, by every name they go by: WM_CLASS class and instance,
// Wayland app id, executable.
constexpr std::string_view kTerminals[] = {
    "xterm", "uxterm", "lxterm", "koi8rxterm", "x-terminal-emulator",
    "urxvt", "rxvt", "rxvt-unicode", "urxvtc", "urxvtd", "st", "st-256color",
    "foot", "footclient", "alacritty", "kitty", "wezterm", "wezterm-gui", "org.wezfurlong.wezterm",
    "konsole", "org.kde.konsole", "yakuake", "org.kde.yakuake",
    "gnome-terminal", "gnome-terminal-server", "org.gnome.terminal", "org.gnome.console", "kgx", "org.gnome.ptyxis", "ptyxis",
    "xfce4-terminal", "tilix", "com.gexperts.tilix", "terminator", "lxterminal", "mate-terminal", "qterminal",
    "sakura", "terminology", "guake", "tilda", "eterm", "aterm", "cool-retro-term", "deepin-terminal",
    "com.raggesilver.blackbox", "blackbox-terminal", "contour", "rio", "ghostty", "com.mitchellh.ghostty",
};

// Chromium and the browsers built on it, by the start of their names
// ("google-chrome-beta", "Chromium-browser", "vivaldi-stable", ...). "crx_"
// starts the instance of a web application installed from one of them.
constexpr std::string_view kChromiumPrefixes[] = {
    "chromium", "google-chrome", "microsoft-edge", "brave-browser", "vivaldi", "opera", "yandex-browser", "crx_",
};

// Electron applications known by name; any other is known by its executable's
// folder (isElectronExecutable).
constexpr std::string_view kElectronApplications[] = {
    "electron", "code", "code-oss", "codium", "vscodium", "com.visualstudio.code", "slack", "com.slack.slack",
    "discord", "com.discordapp.discord", "signal", "signal-desktop", "org.signal.signal", "obsidian", "md.obsidian",
    "element", "im.riot.riot", "teams-for-linux", "1password", "bitwarden", "com.bitwarden.desktop",
    "mattermost-desktop", "mattermost", "joplin", "notion-app", "figma-linux", "postman", "whatsdesk",
};

// Each byte goes through unsigned char so that bytes above 0x7F are never passed to tolower as
// negative values.
std::string lowerCased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Exact match only; the lists are written in lower case, so callers lower-case the name first.
template <std::size_t N>
bool isListed(const std::string_view (&list)[N], std::string_view name) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

// Traits only accumulate: a true from either side is never cleared.
void add(ApplicationTraits& into, const ApplicationTraits& more) {
    into.terminal = into.terminal || more.terminal;
    into.chromiumBased = into.chromiumBased || more.chromiumBased;
    into.electronBased = into.electronBased || more.electronBased;
}

} // namespace

// An empty name has no traits. For example, "Google-Chrome-Beta" becomes "google-chrome-beta",
// which starts with "google-chrome" and so is Chromium-based. A listed Electron name is marked
// Chromium-based as well.
ApplicationTraits traitsForIdentity(std::string_view identity) {
    const std::string name = lowerCased(identity);
    ApplicationTraits traits;
    if (name.empty()) {
        return traits;
    }
    traits.terminal = isListed(kTerminals, name);
    traits.electronBased = isListed(kElectronApplications, name);
    traits.chromiumBased = traits.electronBased || std::any_of(std::begin(kChromiumPrefixes), std::end(kChromiumPrefixes),
                                                               [&name](std::string_view prefix) { return name.starts_with(prefix); });
    return traits;
}

bool isElectronExecutable(const std::string& executablePath) {
    // An empty or relative path is refused before the file system is touched.
    if (executablePath.empty() || executablePath.front() != '/') {
        return false;
    }
    const std::filesystem::path resources = std::filesystem::path(executablePath).parent_path() / "resources";
    // The error_code overloads make a missing or unreadable folder read as false instead of
    // throwing. For example, "/opt/x/bin/app" is checked for "/opt/x/bin/resources/app.asar".
    std::error_code error;
    return std::filesystem::exists(resources / "app.asar", error) || std::filesystem::exists(resources / "app" / "package.json", error);
}

ApplicationTraits applicationTraits(const std::vector<std::string>& names, const std::string& executablePath) {
    ApplicationTraits traits;
    for (const std::string& name : names) {
        add(traits, traitsForIdentity(name));
    }
    if (!executablePath.empty()) {
        // The executable's file name is tried as one more identity, besides its folder.
        add(traits, traitsForIdentity(std::filesystem::path(executablePath).filename().string()));
        if (isElectronExecutable(executablePath)) {
            traits.electronBased = true;
        }
    }
    // Repeated here because the folder check can set electronBased after the per-name rule that
    // implies Chromium has already run.
    traits.chromiumBased = traits.chromiumBased || traits.electronBased;
    return traits;
}

} // namespace quenbry::platform::common
