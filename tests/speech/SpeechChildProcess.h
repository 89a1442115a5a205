#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>

namespace quenbry::speech::testing {

// The speech program as a child with pipes on stdin and stdout; stderr goes
// to a file. Lines from stdout are collected by a thread.
class SpeechChildProcess {
public:
    // `environment` entries override the test's own environment.
    SpeechChildProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                       const std::string& stderrPath);
    ~SpeechChildProcess();

    void writeLine(const std::string& line);
    void closeInput();
    // The next output line, or nothing at end of output or after `timeout`.
    std::optional<std::string> nextLine(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Waits for the exit after the output ended; the exit status, or -1.
    int waitForExit();
    // A field of /proc/<pid>/status in kB ("VmRSS", "RssAnon"...), or -1.
    long statusKilobytes(const std::string& field) const;
    pid_t pid() const { return pid_; }

private:
    void readOutput();

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> lines_;
    bool ended_ = false;
};

// Standard base64 with padding.
std::string encodeBase64(const void* data, std::size_t size);

// A fresh directory under the system's temporary directory, removed on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace quenbry::speech::testing
