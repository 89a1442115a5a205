/*
 * Holds an in-memory file tree layered over an optional real FileSystem. Entries in tree_, keyed
 * by standardised absolute path and kept sorted (the prefix scans with lower_bound rely on this),
 * answer queries first; paths not in the tree fall through to real_, if there is one. insert keeps
 * two rules: every ancestor of an entry is a directory, and an entry never changes between file
 * and directory. "/" is implicit and never stored. The executable path and working directory can
 * be overridden the same way, falling back to real_ and then to an empty string.
 */
#include "quenbry/platform/sim/SimFileSystem.h"

#include <set>

namespace quenbry::platform::sim {

namespace {

// "/a" becomes "/a/", so prefix matching finds only descendants, never a sibling such as "/ab";
// "/" stays "/".
std::string childPrefix(const std::string& directory) { return directory == "/" ? directory : directory + "/"; }

} // namespace

SimFileSystem::SimFileSystem(const FileSystem* real) : real_(real) {}

// errorPath goes into messages, so fixture errors name the JSON location while direct calls name
// the file path. All ancestors are checked before any is marked, so a failure leaves the tree
// unchanged. Inserting file "/a/b/c" into an empty tree adds directories "/a" and "/a/b". A later
// file at "/a/b" then fails with "/a/b is a directory", while a file over a file just replaces its
// contents. Only the simulated tree is consulted, never real_.
void SimFileSystem::insert(Tree& tree, const std::string& rawPath, Node node, const std::string& errorPath) {
    if (rawPath.empty() || rawPath.front() != '/') {
        json::fail(errorPath, "expected an absolute path, got \"" + rawPath + "\"");
    }
    const std::string path = platform::path::standardize(rawPath);
    // "/" as a directory is accepted and, as below, never stored.
    if (path == "/" && !node.directory) {
        json::fail(errorPath, "/ is a directory");
    }
    // Every ancestor must be (or become) a directory.
    for (std::string parent = platform::path::parent(path); parent != "/"; parent = platform::path::parent(parent)) {
        auto it = tree.find(parent);
        if (it != tree.end() && !it->second.directory) {
            json::fail(errorPath, parent + " is a file");
        }
    }
    auto existing = tree.find(path);
    if (existing != tree.end() && existing->second.directory != node.directory) {
        json::fail(errorPath, path + (existing->second.directory ? " is a directory" : " is a file"));
    }
    for (std::string parent = platform::path::parent(path); parent != "/"; parent = platform::path::parent(parent)) {
        tree[parent].directory = true;
    }
    if (path != "/") {
        tree[path] = std::move(node);
    }
}

void SimFileSystem::writeFile(const std::string& path, std::string contents) {
    insert(tree_, path, Node{false, std::move(contents)}, path);
}

void SimFileSystem::makeDirectory(const std::string& path) { insert(tree_, path, Node{true, {}}, path); }

// Removes the entry and everything under it from the simulated layer only; the real layer and the
// parent directories stay. Descendants sort contiguously after the prefix, so they form one range.
// "/" is never stored, so remove("/") returns false, as does any path found only in the real
// layer.
bool SimFileSystem::remove(const std::string& rawPath) {
    const std::string path = platform::path::standardize(rawPath);
    auto it = tree_.find(path);
    if (it == tree_.end()) {
        return false;
    }
    const std::string prefix = childPrefix(path);
    auto end = tree_.lower_bound(prefix);
    while (end != tree_.end() && end->first.compare(0, prefix.size(), prefix) == 0) {
        ++end;
    }
    // Erasing a map node leaves iterators to other nodes valid, so end stays usable. The entry
    // itself sorts before its prefix ("/a" < "/a/"), so it lies outside the range.
    tree_.erase(it);
    tree_.erase(tree_.lower_bound(prefix), end);
    return true;
}

void SimFileSystem::setProcessPaths(std::string executable, std::string workingDirectory) {
    executable_ = std::move(executable);
    workingDirectory_ = std::move(workingDirectory);
}

std::string SimFileSystem::executablePath() const {
    if (executable_) {
        return *executable_;
    }
    return real_ != nullptr ? real_->executablePath() : std::string();
}

std::string SimFileSystem::currentDirectory() const {
    if (workingDirectory_) {
        return *workingDirectory_;
    }
    return real_ != nullptr ? real_->currentDirectory() : std::string();
}

// Paths reach the real file system standardised too, so both layers agree on
// what "a/x/../b" names even when "a/x" does not exist.
bool SimFileSystem::fileExists(const std::string& rawPath) const {
    const std::string path = platform::path::standardize(rawPath);
    // An entry in the simulated tree counts even when the real layer lacks it.
    return tree_.count(path) > 0 || (real_ != nullptr && real_->fileExists(path));
}

// A tree entry's kind wins over whatever the real layer says about the same path.
bool SimFileSystem::isDirectory(const std::string& rawPath) const {
    const std::string path = platform::path::standardize(rawPath);
    if (auto it = tree_.find(path); it != tree_.end()) {
        return it->second.directory;
    }
    return real_ != nullptr && real_->isDirectory(path);
}

// A simulated directory reads as nullopt without consulting the real layer; a simulated file's
// text is copied out as bytes.
std::optional<std::vector<std::uint8_t>> SimFileSystem::readFile(const std::string& rawPath) const {
    const std::string path = platform::path::standardize(rawPath);
    if (auto it = tree_.find(path); it != tree_.end()) {
        if (it->second.directory) {
            return std::nullopt;
        }
        return std::vector<std::uint8_t>(it->second.contents.begin(), it->second.contents.end());
    }
    return real_ != nullptr ? real_->readFile(path) : std::nullopt;
}

// Keeps only direct children, in sorted order. Given "/a/b" and "/a/b/c", children("/a") is {"b"}.
std::vector<std::string> SimFileSystem::children(const std::string& directory) const {
    const std::string prefix = childPrefix(directory);
    std::vector<std::string> names;
    for (auto it = tree_.lower_bound(prefix); it != tree_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (!rest.empty() && rest.find('/') == std::string::npos) {
            names.push_back(rest);
        }
    }
    return names;
}

// A simulated file at the path gives nullopt even if the real layer has a directory there. The
// root counts as simulated once the tree has any entry. Otherwise the real result comes back
// unchanged. When both layers apply, the names are merged through a set, so the result is sorted
// and free of duplicates. skipHidden is passed to the real layer and applied here to tree names.
std::optional<std::vector<std::string>> SimFileSystem::listDirectory(const std::string& rawPath, bool skipHidden) const {
    const std::string path = platform::path::standardize(rawPath);
    auto it = tree_.find(path);
    const bool inTree = (it != tree_.end() && it->second.directory) || (path == "/" && !tree_.empty());
    if (it != tree_.end() && !it->second.directory) {
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> real = real_ != nullptr ? real_->listDirectory(path, skipHidden) : std::nullopt;
    if (!inTree) {
        return real;
    }
    std::set<std::string> names;
    if (real) {
        names.insert(real->begin(), real->end());
    }
    for (std::string& name : children(path)) {
        // front() is safe because children never yields an empty name.
        if (!(skipHidden && name.front() == '.')) {
            names.insert(std::move(name));
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

} // namespace quenbry::platform::sim
