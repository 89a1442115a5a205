#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::platform {

// The few file operations the product performs: locating its own executable,
// probing and reading asset files, listing application bundles. Paths are
// absolute POSIX strings; nothing here throws.
class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Absolute path of the running program; empty when it cannot be found.
    virtual std::string executablePath() const = 0;
    // Absolute current working directory; empty when it cannot be found.
    virtual std::string currentDirectory() const = 0;
    // True when a file or directory exists at `path`.
    virtual bool fileExists(const std::string& path) const = 0;
    virtual bool isDirectory(const std::string& path) const = 0;
    // Whole contents of a regular file; none when it is missing or unreadable.
    virtual std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) const = 0;
    // Names (last path components) of a directory's entries, sorted; none when
    // the directory cannot be listed. Hidden entries (leading ".") are left
    // out when `skipHidden` is set.
    virtual std::optional<std::vector<std::string>> listDirectory(const std::string& path, bool skipHidden) const = 0;
};

namespace path {

// Lexically standardised path: no "." or ".." components (".." at the root
// stays at the root), no repeated or trailing "/". Relative paths keep their
// leading "..". Symbolic links are not resolved.
inline std::string standardize(std::string_view input) {
    const bool absolute = !input.empty() && input.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= input.size()) {
        std::size_t end = input.find('/', start);
        if (end == std::string_view::npos) {
            end = input.size();
        }
        std::string_view part = input.substr(start, end - start);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(part);
            }
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    if (parts.empty()) {
        return std::string(absolute ? "/" : ".");
    }
    std::string out;
    for (std::string_view part : parts) {
        if (absolute || !out.empty()) {
            out += '/';
        }
        out += part;
    }
    return out;
}

// `base` + "/" + `component`; the component is appended even when it begins
// with "/" (as URL path appending does), and the result is not standardised.
inline std::string join(std::string_view base, std::string_view component) {
    std::string out(base);
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    while (!component.empty() && component.front() == '/') {
        component.remove_prefix(1);
    }
    out += component;
    return out;
}

// Standardised parent directory; the parent of "/" is "/".
inline std::string parent(std::string_view p) {
    std::string s = standardize(p);
    if (s == "/") {
        return s;
    }
    const std::size_t slash = s.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : s.substr(0, slash);
}

inline std::string lastComponent(std::string_view p) {
    std::string s = standardize(p);
    const std::size_t slash = s.rfind('/');
    return slash == std::string::npos ? s : s.substr(slash + 1);
}

} // namespace path

} // namespace quenbry::platform
