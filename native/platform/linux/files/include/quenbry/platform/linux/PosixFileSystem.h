/*
 * Declares the real-file-system FileSystem: executable path, working directory, existence and
 * directory checks, whole-file reads and directory listings, the last two returning optional
 * results.
 */
#pragma once

#include "quenbry/platform/FileSystem.h"

namespace quenbry::platform::linuxos {

// FileSystem on the process's real file system.
class PosixFileSystem final : public FileSystem {
public:
    std::string executablePath() const override;
    std::string currentDirectory() const override;
    bool fileExists(const std::string& path) const override;
    bool isDirectory(const std::string& path) const override;
    std::optional<std::vector<std::uint8_t>> readFile(const std::string& path) const override;
    std::optional<std::vector<std::string>> listDirectory(const std::string& path, bool skipHidden) const override;
};

} // namespace quenbry::platform::linuxos
