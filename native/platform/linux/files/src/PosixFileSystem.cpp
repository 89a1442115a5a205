#include "quenbry/platform/linux/PosixFileSystem.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace quenbry::platform::linuxos {

namespace fs = std::filesystem;

namespace {
// Larger files are not assets or bundle markers; refusing them keeps a stray
// path from pulling gigabytes into memory.
constexpr std::uintmax_t kMaxReadBytes = 256u * 1024 * 1024;
} // namespace

std::string PosixFileSystem::executablePath() const {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string PosixFileSystem::currentDirectory() const {
    std::error_code ec;
    fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

bool PosixFileSystem::fileExists(const std::string& path) const {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

bool PosixFileSystem::isDirectory(const std::string& path) const {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::optional<std::vector<std::uint8_t>> PosixFileSystem::readFile(const std::string& path) const {
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > kMaxReadBytes) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (static_cast<std::uintmax_t>(in.gcount()) != size) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::string>> PosixFileSystem::listDirectory(const std::string& path, bool skipHidden) const {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec || path.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            return std::nullopt;
        }
        std::string name = it->path().filename().string();
        if (skipHidden && !name.empty() && name.front() == '.') {
            continue;
        }
        names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace quenbry::platform::linuxos
