#pragma once

#include "quenbry/platform/FileSystem.h"
#include "quenbry/platform/sim/SimFacility.h"

#include <map>

namespace quenbry::platform::sim {

// An in-memory file tree (simulated application bundles and the like) laid
// over an optional real file system. A path the tree holds is answered from
// the tree; any other path goes to the real one, so the program's own asset
// files beside its executable are still found. Listing a directory the tree
// holds merges its entries with the real directory's. Facility "files",
// commands "write-file", "make-directory" and "remove-path".
class SimFileSystem final : public FileSystem, public SimFacility {
public:
    explicit SimFileSystem(const FileSystem* real = nullptr);

    // Adds or replaces a file (text or bytes), creating parent directories.
    // Throws SimError when the path is not absolute or crosses a file.
    void writeFile(const std::string& path, std::string contents);
    void makeDirectory(const std::string& path);
    // Removes a tree entry and everything under it; false when absent.
    bool remove(const std::string& path);
    // Overrides what executablePath() and currentDirectory() report.
    void setProcessPaths(std::string executable, std::string workingDirectory);

    // FileSystem
    std::string executablePath() const override;
    std::string currentDirectory() const override;
    bool fileExists(const std::string& path) const override;
    bool isDirectory(const std::string& path) const override;
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) const override;
    std::optional<std::vector<std::string>> listDirectory(const std::string& path, bool skipHidden) const override;

    // SimFacility
    std::string name() const override { return "files"; }
    std::function<void()> load(const Json& section, const std::string& path) override;
    Json state() const override;
    std::vector<std::string> commands() const override { return {"write-file", "make-directory", "remove-path"}; }
    Json handle(const std::string& op, const Json& request) override;

private:
    struct Node {
        bool directory = false;
        std::string contents;
    };
    using Tree = std::map<std::string, Node>;

    static void insert(Tree& tree, const std::string& path, Node node, const std::string& errorPath);
    std::vector<std::string> children(const std::string& directory) const;

    const FileSystem* real_;
    Tree tree_; // standardised absolute path -> node
    std::optional<std::string> executable_;
    std::optional<std::string> workingDirectory_;
};

} // namespace quenbry::platform::sim
