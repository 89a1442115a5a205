/*
 * Runs a program as a child process with stdin, stdout and stderr on pipes, and collects its
 * output on background threads. The constructor spawns the child and starts one reader thread for
 * stdout, which itself starts a second thread for stderr. Both threads append to text in Impl
 * under its mutex, and the stdout reader also splits complete lines into a queue that
 * nextStdoutLine takes from. wait or waitFor reaps the child and joins the reader, after which the
 * status is cached. The destructor kills and reaps an unreaped child before closing the read ends
 * and freeing Impl.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quenbry::test {

// State shared between the test thread and the reader threads. Every field the readers touch is
// guarded by mutex, and lineReady is signalled on each new line and at the end of output.
struct ChildProcess::Impl {
    int in = -1;
    int out = -1;
    int err = -1;
    mutable std::mutex mutex;
    std::condition_variable lineReady;
    std::deque<std::string> untakenLines;
    bool outputEnded = false;
    std::string outText;
    std::string errText;
    std::thread reader;
    bool waited = false;
    int status = -1;
};

namespace {

// Reads `fd` to its end into `into`; `onData` sees each chunk under the lock.
template <typename OnData>
void drain(int fd, std::string& into, std::mutex& mutex, OnData onData) {
    // Reads up to 64 KiB per call, retrying when a signal interrupts the read. End of file or any
    // other error ends the drain.
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // The lock is held only while appending and notifying, so the blocking read runs unlocked
        // and readers of outText or errText never wait on the pipe.
        std::lock_guard lock(mutex);
        into.append(buf, static_cast<std::size_t>(n));
        onData();
    }
}

} // namespace

ChildProcess::ChildProcess(const std::string& path, const std::map<std::string, std::string>& extraEnv)
    : ChildProcess(path, extraEnv, std::vector<std::string>{}) {}

ChildProcess::ChildProcess(const std::string& path, const std::map<std::string, std::string>& extraEnv,
                           const std::vector<std::string>& arguments)
    : ChildProcess(path, extraEnv, arguments, {}) {}

ChildProcess::ChildProcess(const std::string& path, const std::map<std::string, std::string>& extraEnv,
                           const std::vector<std::string>& arguments, const std::vector<int>& closedDescriptors)
    : impl_(new Impl) {
    // With SIGPIPE ignored, writing to a pipe the child has closed returns an error from write
    // instead of ending the test process.
    std::signal(SIGPIPE, SIG_IGN); // a child that exits early must not kill the test
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's ends out of the child. dup2 onto 0, 1 and 2 yields descriptors
    // without that flag, so only those three are inherited.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (const int fd : closedDescriptors) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }

    // Starts from a copy of the test's own environment, so every variable not in extraEnv is
    // inherited. Entries without '=' are skipped.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv(*e);
        const auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    // extraEnv overrides inherited values. An empty value still sets the variable to empty rather
    // than removing it.
    for (const auto& [k, v] : extraEnv) env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // argv[0] is the path itself, followed by the given arguments. posix_spawn does not search
    // PATH, so path must name the file.
    std::vector<std::string> argStrings{path};
    argStrings.insert(argStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent then closes the child's ends of the pipes. Otherwise the write end of stdout
    // stays open here and the reader would never see end of file after the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + path);
    }
    impl_->in = in[1];
    impl_->out = out[0];
    impl_->err = err[0];
    // The thread captures a copy of the Impl pointer, so it must be joined before the destructor
    // deletes Impl; wait and waitFor do that join.
    impl_->reader = std::thread([impl = impl_] {
        std::thread errReader([impl] { drain(impl->err, impl->errText, impl->mutex, [] {}); });
        // Only the bytes from taken onward are scanned, while outText keeps the full output for
        // stdoutText.
        std::size_t taken = 0; // bytes of outText already split into lines
        drain(impl->out, impl->outText, impl->mutex, [&] {
            // Queues each complete line without its newline. For example, after "a\nb", "a" is
            // queued and taken becomes 2, so "b" waits for more bytes.
            for (std::size_t lf; (lf = impl->outText.find('\n', taken)) != std::string::npos; taken = lf + 1) {
                impl->untakenLines.push_back(impl->outText.substr(taken, lf - taken));
            }
            impl->lineReady.notify_all();
        });
        {
            std::lock_guard lock(impl->mutex);
            // A final fragment without a newline is still delivered, marked. For example, output
            // ending in "b" yields "b <no newline>".
            if (taken < impl->outText.size()) {
                impl->untakenLines.push_back(impl->outText.substr(taken) + " <no newline>");
            }
            // Setting outputEnded under the lock, then notifying, lets nextStdoutLine return
            // nullopt once the queue is empty rather than wait for its timeout.
            impl->outputEnded = true;
        }
        impl->lineReady.notify_all();
        // stdout's end is reported before stderr is drained, so stderrText is only complete after
        // wait has joined this thread.
        errReader.join();
    });
}

// An unreaped child is killed so that wait's join cannot block on a child still holding its pipes
// open. The read ends are closed only after the reader has stopped using them.
ChildProcess::~ChildProcess() {
    if (!impl_->waited) {
        ::kill(pid_, SIGKILL);
        wait();
    }
    ::close(impl_->out);
    ::close(impl_->err);
    delete impl_;
}

// Loops over partial writes. After closeStdin the descriptor is -1, so the write fails and the
// loop returns.
void ChildProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(impl_->in, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return; // the child has gone; its exit status tells the test
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void ChildProcess::writeLine(std::string_view line) {
    std::string data(line);
    data.push_back('\n');
    write(data);
}

// Lines still queued are returned even after the output has ended. nullopt means either the
// timeout expired or the output ended with nothing left to take.
std::optional<std::string> ChildProcess::nextStdoutLine(std::chrono::seconds timeout) {
    std::unique_lock lock(impl_->mutex);
    if (!impl_->lineReady.wait_for(lock, timeout, [&] { return !impl_->untakenLines.empty() || impl_->outputEnded; }) ||
        impl_->untakenLines.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(impl_->untakenLines.front());
    impl_->untakenLines.pop_front();
    return line;
}

// Reads a line such as "RssAnon:   1234 kB". std::stol skips the spaces and stops at " kB", giving
// 1234. The colon in the prefix keeps a field from matching a longer name, and a missing field or
// unreadable file gives -1.
long ChildProcess::statusKilobytes(const std::string& field) const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Idempotent. Marking the descriptor -1 stops a second close and turns later writes into no-ops.
void ChildProcess::closeStdin() {
    if (impl_->in >= 0) {
        ::close(impl_->in);
        impl_->in = -1;
    }
}

// Closing stdin first lets a child that reads until end of input finish, so waitpid does not block
// forever.
int ChildProcess::wait() {
    if (impl_->waited) return impl_->status;
    closeStdin();
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    impl_->reader.join();
    impl_->waited = true;
    // A normal exit gives its exit code, and a signal gives 128 plus the signal number. For
    // example, the destructor's SIGKILL (9) gives 137.
    impl_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return impl_->status;
}

// Polls every 10 ms without closing stdin, so a child still waiting for input returns nullopt at
// the limit.
std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds limit) {
    if (impl_->waited) return impl_->status;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            impl_->reader.join();
            impl_->waited = true;
            impl_->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return impl_->status;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string ChildProcess::stdoutText() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->outText;
}

std::string ChildProcess::stderrText() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->errText;
}

// These split the whole text captured so far, unlike nextStdoutLine, and take nothing from the
// line queue.
std::vector<std::string> ChildProcess::stdoutLines() const { return splitLines(stdoutText()); }
std::vector<std::string> ChildProcess::stderrLines() const { return splitLines(stderrText()); }

// Unlike the reader, a final fragment without a newline is added as it stands, unmarked. Empty
// text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        lines.push_back(text.substr(start, lf - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

} // namespace quenbry::test
