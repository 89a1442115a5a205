// Construction, logging and the classification of the frontmost application.
#include "TextInsertionCore.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace quenbry::textinsertion {

namespace {

// Applications that turn pasted Markdown into formatting themselves, so they
// receive the raw Markdown (an Electron note-taking application).
constexpr std::string_view kMarkdownAutoConvertApps[] = {"md.obsidian"};

// Copies the text and lower-cases it byte by byte. Each byte goes through unsigned char so that
// bytes above 127 never reach std::tolower as negative values.
std::string lowerCased(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Plain, case-sensitive substring test. Callers lower-case both sides first where case must not
// matter.
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

} // namespace

// An empty logger is replaced by a no-op so log() can always call it. A null cache gets a fresh
// map owned only by this engine.
TextInsertionCore::TextInsertionCore(Services services, Logger logger, std::shared_ptr<DetectionCache> cache)
    : services_(services),
      logger_(logger ? std::move(logger) : Logger([](const std::string&) {})),
      cache_(cache ? std::move(cache) : std::make_shared<DetectionCache>()) {}

void TextInsertionCore::log(const std::string& line) const { logger_(line); }

void TextInsertionCore::sleepMicroseconds(std::uint64_t us) {
    // Converts microseconds to seconds as a double, e.g. 250000 µs becomes 0.25 s.
    services_.clock.sleep(runtime::Seconds(static_cast<double>(us) / 1e6));
}

TextInsertionCore::AppContext TextInsertionCore::detectApp() {
    const auto front = services_.workspace.frontmostApplication();
    // The lower-cased identifier is the cache key. Without a frontmost application it is "", so
    // every such case shares one cached entry.
    const std::string bundleId = front ? lowerCased(front->bundleIdentifier) : std::string();
    const std::string bundlePath = front ? front->bundlePath : std::string();
    const std::optional<int> pid = front ? std::optional<int>(front->pid) : std::nullopt;
    DetectionFlags flags = detectAppFlags(bundleId, bundlePath, pid);
    // Where applications have no bundle folder (Linux), the desktop tells
    // what its applications are.
    if (front) {
        // The desktop traits are ORed in after the cache lookup, so they are never stored in the
        // cache. An Electron trait also sets the Chromium flag.
        flags.isTerminal = flags.isTerminal || front->traits.terminal;
        flags.isChromiumBased = flags.isChromiumBased || front->traits.chromiumBased || front->traits.electronBased;
        flags.isElectronBased = flags.isElectronBased || front->traits.electronBased;
    }
    return AppContext{bundleId, pid, flags.isTerminal, flags.isChromiumBased, flags.isElectronBased};
}

TextInsertionCore::DetectionFlags TextInsertionCore::detectAppFlags(const std::string& bundleId, const std::string& bundlePath,
                                                                    std::optional<int> pid) {
    // A cache hit skips both the accessibility probe and the file-system scan. The terminal result
    // therefore reflects whatever element was focused the first time this identifier was seen.
    if (auto cached = cache_->find(bundleId); cached != cache_->end()) {
        return cached->second;
    }
    DetectionFlags flags;
    // A name match decides terminal status before any accessibility query. Without a pid, and
    // without a name match, isTerminal stays false.
    if (contains(bundleId, "alacritty") || contains(bundleId, "kitty")) {
        flags.isTerminal = true;
    } else if (pid) {
        flags.isTerminal = hasTerminalSubrole(*pid);
    }
    std::tie(flags.isChromiumBased, flags.isElectronBased) = detectChromiumFlags(bundlePath);
    cache_->emplace(bundleId, flags);
    return flags;
}

bool TextInsertionCore::hasTerminalSubrole(int pid) {
    // Asks the application's own element for its focused element. The subrole is read from that
    // element, not from the application.
    const auto focused = read(services_.accessibility.applicationElement(pid), "AXFocusedUIElement");
    const AXElement* element = focused.as<AXElement>();
    return element != nullptr && elementSubrole(*element) == "AXTerminalArea";
}

std::pair<bool, bool> TextInsertionCore::detectChromiumFlags(const std::string& bundlePath) {
    // Only a file location counts: the workspace reports absolute paths.
    if (bundlePath.empty() || bundlePath.front() != '/') {
        return {false, false};
    }
    // A failed listing becomes an empty list, so every framework test below is false and only the
    // resources checks can succeed.
    std::vector<std::string> names =
        services_.fileSystem.listDirectory(platform::path::join(bundlePath, "Contents/Frameworks"), true).value_or(std::vector<std::string>{});
    for (std::string& name : names) {
        name = lowerCased(name);
    }
    const auto anyContains = [&names](std::string_view part) {
        return std::any_of(names.begin(), names.end(), [part](const std::string& name) { return contains(name, part); });
    };
    // The checks run in order: an Electron framework or an Electron app bundle gives (true, true).
    // Otherwise a framework name containing "chromium" or "(gpu)" gives (true, false). For
    // example, "Electron Framework.framework" lower-cases to a name containing "electron".
    if (anyContains("electron")) {
        return {true, true};
    }
    const std::string resources = platform::path::join(bundlePath, "Contents/Resources");
    if (containedFileExists(resources, "app.asar") || containedFileExists(resources, "app/package.json")) {
        return {true, true};
    }
    return {anyContains("(gpu)") || anyContains("chromium"), false};
}

bool TextInsertionCore::containedFileExists(const std::string& base, const std::string& relativePath) const {
    // Both paths are compared after standardizing, and the candidate must equal root or start with
    // root plus "/". So a candidate such as "/A.app/x" is rejected for root "/A.app/Contents". A
    // root of "/" is used as its own prefix, so the prefix is never "//".
    const std::string root = platform::path::standardize(base);
    const std::string candidate = platform::path::standardize(platform::path::join(root, relativePath));
    const std::string prefix = root == "/" ? root : root + "/";
    if (candidate != root && candidate.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    return services_.fileSystem.fileExists(candidate);
}

bool TextInsertionCore::isMarkdownAutoConvertApp(std::string_view bundleId) {
    // Case-insensitive exact match: "MD.Obsidian" matches, but "md.obsidian.beta" does not.
    const std::string lower = lowerCased(bundleId);
    return std::find(std::begin(kMarkdownAutoConvertApps), std::end(kMarkdownAutoConvertApps), lower) !=
           std::end(kMarkdownAutoConvertApps);
}

} // namespace quenbry::textinsertion
