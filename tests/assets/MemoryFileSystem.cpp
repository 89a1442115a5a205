/*
 * Keeps files in an ordered map keyed by standardised path. Directories are not stored: one exists
 * wherever some file lies beneath it, and it is found by a prefix search over the sorted keys.
 */
#include "MemoryFileSystem.h"

#include <set>

namespace quenbry::testing {

void MemoryFileSystem::addFile(const std::string& path, std::vector<std::uint8_t> bytes) {
    // Adding again under the same standardised path replaces the earlier bytes.
    files_[platform::path::standardize(path)] = std::move(bytes);
}

void MemoryFileSystem::addFile(const std::string& path, const std::string& text) {
    addFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool MemoryFileSystem::fileExists(const std::string& path) const {
    return files_.count(platform::path::standardize(path)) > 0 || isDirectory(path);
}

bool MemoryFileSystem::isDirectory(const std::string& path) const {
    const std::string prefix = platform::path::join(platform::path::standardize(path), "");
    // Keys sharing the prefix sort together, so the first key at or after it starts with the
    // prefix exactly when the directory has a file beneath it.
    auto it = files_.lower_bound(prefix);
    return it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::optional<std::vector<std::uint8_t>> MemoryFileSystem::readFile(const std::string& path) const {
    // Recorded as given, before standardising, and even when the file is missing.
    reads.push_back(path);
    auto it = files_.find(platform::path::standardize(path));
    if (it == files_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::vector<std::string>> MemoryFileSystem::listDirectory(const std::string& path, bool skipHidden) const {
    if (!isDirectory(path)) {
        return std::nullopt;
    }
    const std::string prefix = platform::path::join(platform::path::standardize(path), "");
    std::set<std::string> names;
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        std::string name = it->first.substr(prefix.size());
        // Only the first component below the directory is kept, so a file at d/sub/x lists as sub;
        // the set drops repeats and sorts the names.
        name = name.substr(0, name.find('/'));
        if (!(skipHidden && name.front() == '.')) {
            names.insert(name);
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace quenbry::testing
