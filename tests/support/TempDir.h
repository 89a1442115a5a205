#pragma once

#include <string>

namespace quenbry::test {

// A fresh directory under /tmp, removed with its contents at destruction.
// Kept short: Unix socket paths are limited to 107 bytes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& contents) const;
    std::string read(const std::string& name) const;

private:
    std::string path_;
};

} // namespace quenbry::test
