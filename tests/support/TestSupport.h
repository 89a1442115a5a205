#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::test {

// Collects log lines ("[tag] message") from any thread.
class LogCapture {
public:
    auto fn() {
        return [this](std::string_view tag, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back("[" + std::string(tag) + "] " + std::string(message));
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view line) const;
    std::size_t count(std::string_view prefix) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// A pipe whose ends close with the object.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe();
    ~Pipe();
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void closeRead();
    void closeWrite();
    void writeAll(std::string_view bytes) const;
    // Reads what is available now (non-blocking) and returns complete lines.
    std::vector<std::string> readAvailableLines();

private:
    std::string pending_;
};

} // namespace quenbry::test
