/*
 * In-memory platform::FileSystem for tests: executable and workingDirectory are set directly,
 * files come from addFile, and every override answers from that state alone.
 */
#pragma once

#include "quenbry/platform/FileSystem.h"

#include <map>

namespace quenbry::testing {

// A FileSystem of in-memory files at standardised absolute paths.
class MemoryFileSystem final : public platform::FileSystem {
public:
    // Returned as is by executablePath, without standardising.
    std::string executable;
    std::string workingDirectory;

    void addFile(const std::string& path, std::vector<std::uint8_t> bytes);
    void addFile(const std::string& path, const std::string& text);

    std::string executablePath() const override { return executable; }
    std::string currentDirectory() const override { return workingDirectory; }
    bool fileExists(const std::string& path) const override;
    bool isDirectory(const std::string& path) const override;
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) const override;
    std::optional<std::vector<std::string>> listDirectory(const std::string& path, bool skipHidden) const override;

    // Every path passed to readFile, in call order.
    mutable std::vector<std::string> reads;

private:
    // Ordered so that all paths under one directory are adjacent, which isDirectory and
    // listDirectory rely on.
    std::map<std::string, std::vector<std::uint8_t>> files_;
};

} // namespace quenbry::testing
