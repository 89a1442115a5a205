#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::test {

// A program started with pipes on stdin, stdout and stderr, as a host starts
// its helpers. Output is collected by a background reader, so a chatty child
// never blocks on a full pipe.
class ChildProcess {
public:
    ChildProcess(const std::string& path, const std::map<std::string, std::string>& extraEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void write(std::string_view bytes);
    void closeStdin();
    // Closes stdin if still open, waits for exit and for both streams to end.
    int wait();

    std::string stdoutText() const;
    std::string stderrText() const;
    std::vector<std::string> stdoutLines() const;
    std::vector<std::string> stderrLines() const;
    int pid() const { return pid_; }

private:
    struct Impl;
    Impl* impl_;
    int pid_ = -1;
};

std::vector<std::string> splitLines(const std::string& text);

} // namespace quenbry::test
