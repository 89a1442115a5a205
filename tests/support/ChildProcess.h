#pragma once

#include <chrono>
#include <map>
#include <optional>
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
    // With command-line arguments after the program name (passed as they are, no shell).
    ChildProcess(const std::string& path, const std::map<std::string, std::string>& extraEnv,
                 const std::vector<std::string>& arguments);
    // With some of its standard descriptors (0, 1, 2) closed, as a careless
    // host may start it.
    ChildProcess(const std::string& path, const std::map<std::string, std::string>& extraEnv,
                 const std::vector<std::string>& arguments, const std::vector<int>& closedDescriptors);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writing to a child that has stopped reading is not an error here: its
    // exit status and output tell the test what happened.
    void write(std::string_view bytes);
    void writeLine(std::string_view line);
    void closeStdin();
    // The next stdout line not yet taken, in order; nothing at the end of
    // output or after `timeout`. An unterminated last line ends in " <no newline>".
    std::optional<std::string> nextStdoutLine(std::chrono::seconds timeout = std::chrono::seconds(60));
    // A field of /proc/<pid>/status in kB ("VmRSS", "RssAnon"...), or -1.
    long statusKilobytes(const std::string& field) const;
    // Closes stdin if still open, waits for exit and for both streams to end.
    int wait();
    // The exit status if the child ends within `limit` (stdin stays as it
    // is); none if it is still running then.
    std::optional<int> waitFor(std::chrono::milliseconds limit);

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
