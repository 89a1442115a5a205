/*
 * Runs a program as a child process with its standard input and output on pipes and its standard
 * error in a file, and exchanges newline-terminated lines with it. The constructor spawns the
 * child and starts a reader thread that splits the child's output into lines on a queue guarded by
 * mutex_, waking nextLine through ready_ and marking ended_ when the output closes. writeLine
 * feeds the child's input, closeInput sends end of input, and waitForExit joins the reader before
 * reaping the child, so the child must close its output for it to return. Base64 encoding and a
 * temporary directory helper are also defined here.
 */
#include "SpeechChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace quenbry::speech::testing {

SpeechChildProcess::SpeechChildProcess(const std::string& program,
                                       const std::map<std::string, std::string>& environment,
                                       const std::string& stderrPath) {
    // With SIGPIPE ignored, writing to a child that has exited fails with an error, so writeLine
    // throws instead of killing the test process.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Keeps each inherited entry whose name, the text before '=', is not overridden, then appends
    // the overrides.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (!environment.contains(entry.substr(0, entry.find('=')))) {
            env.push_back(entry);
        }
    }
    for (const auto& [key, value] : environment) {
        env.push_back(key + "=" + value);
    }
    // envp points into env's strings, which must outlive the posix_spawn call.
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so the reader sees end of file once the child exits and
    // the child sees end of input when closeInput runs.
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
    }
    input_ = in[1];
    output_ = out[0];
    reader_ = std::thread([this] { readOutput(); });
}

// Closing input first lets a child waiting for input finish; pid_ is positive only until
// waitForExit has reaped it, and the reader is joined only after the child is gone, when its
// output has closed.
SpeechChildProcess::~SpeechChildProcess() {
    closeInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL); // only if a failed test left it running
        waitpid(pid_, nullptr, 0);
    }
    if (reader_.joinable()) {
        reader_.join();
    }
    if (output_ >= 0) {
        close(output_);
    }
}

// Reads until end of file or an error, retrying on EINTR, and queues each complete line as soon as
// its newline arrives; an unterminated tail is queued with a marker so that a test can see it.
void SpeechChildProcess::readOutput() {
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t newline;
        while ((newline = pending.find('\n')) != std::string::npos) {
            {
                std::lock_guard lock(mutex_);
                lines_.push_back(pending.substr(0, newline));
            }
            ready_.notify_all();
            pending.erase(0, newline + 1);
        }
    }
    {
        std::lock_guard lock(mutex_);
        if (!pending.empty()) {
            lines_.push_back(pending + " <no newline>");
        }
        ended_ = true;
    }
    ready_.notify_all();
}

// Loops because write may accept only part of the data.
void SpeechChildProcess::writeLine(const std::string& line) {
    const std::string data = line + "\n";
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(input_, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw std::runtime_error("the speech program stopped reading");
        }
        done += static_cast<std::size_t>(n);
    }
}

void SpeechChildProcess::closeInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

// Returns nullopt on timeout or once the output has ended with nothing queued; lines queued before
// the end are still returned first.
std::optional<std::string> SpeechChildProcess::nextLine(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [this] { return !lines_.empty() || ended_; }) || lines_.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(lines_.front());
    lines_.pop_front();
    return line;
}

// Returns the exit code, or -1 if the child died from a signal or could not be reaped; clearing
// pid_ stops the destructor from killing it.
int SpeechChildProcess::waitForExit() {
    if (reader_.joinable()) {
        reader_.join();
    }
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) {
        return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Looks up "field:" in the child's /proc status file and parses the number after it, e.g. "VmRSS:
// 1234 kB" gives 1234; a missing field or file gives -1.
long SpeechChildProcess::statusKilobytes(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    const std::string prefix = field + ":";
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) {
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
        }
    }
    return -1;
}

// Standard base64 with padding: each group of up to three bytes forms a 24-bit value cut into four
// 6-bit indices, e.g. four bytes give one full group plus two characters and "==", which is eight
// characters, the size reserved.
std::string encodeBase64(const void* data, std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t left = size - i;
        const unsigned v = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenbry-speech-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates the directory.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Takes an error code so that removal failures never throw from the destructor.
    std::filesystem::remove_all(path_, ec);
}

} // namespace quenbry::speech::testing
