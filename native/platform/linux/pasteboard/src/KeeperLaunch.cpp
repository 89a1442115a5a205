/*
 * Starts the keeper program and hands it one clipboard item over a socket pair. handToKeeper finds
 * the executable, encodes the item and spawns the keeper with one end of the pair as its standard
 * input and output. It then sends the bytes, half-closes the socket and waits for a one-byte
 * answer, all under a single deadline. sendAll and receiveAnswer poll against that deadline, and
 * spawnKeeper limits what the child inherits.
 */
#include "KeeperLaunch.h"

#include "KeeperFrames.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quenbry::platform::linuxos {

namespace {

constexpr const char* kKeeperName = "quenbry-clipboard-keeper";

// Looks beside the module that contains this function, then beside the running executable, each
// directly and in a bin subdirectory. The first candidate that is executable wins.
std::optional<std::string> keeperExecutable() {
    namespace fs = std::filesystem;
    std::vector<fs::path> dirs;
    // The module holding this code: the program, or a Node addon in a host.
    Dl_info info{};
    // Only an absolute module path is used; a relative one would be resolved against the current
    // directory.
    if (dladdr(reinterpret_cast<void*>(&keeperExecutable), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/') {
        dirs.push_back(fs::path(info.dli_fname).parent_path());
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        dirs.push_back(self.parent_path());
    }
    for (const fs::path& dir : dirs) {
        for (const fs::path& candidate : {dir / kKeeperName, dir / "bin" / kKeeperName}) {
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate.string();
            }
        }
    }
    return std::nullopt;
}

// Clamps at zero so that an expired deadline makes poll return at once, since a negative poll
// timeout would wait forever.
int millisecondsLeft(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

bool sendAll(int fd, const std::string& bytes, std::chrono::steady_clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        pollfd p{fd, POLLOUT, 0};
        // A return of zero means the deadline passed before the socket became writable.
        if (poll(&p, 1, millisecondsLeft(deadline)) <= 0) {
            return false;
        }
        // MSG_NOSIGNAL makes a send to a keeper that has already exited return an error instead of
        // raising SIGPIPE in this process.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        // An interrupted or would-block send adds nothing and loops back to poll.
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

// Waits for a single byte. End of stream (the keeper closed without answering), a timeout or an
// error all give none.
std::optional<char> receiveAnswer(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, millisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        char answer = 0;
        const ssize_t n = recv(fd, &answer, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == 1 ? std::optional<char>(answer) : std::nullopt;
    }
}

// Starts the keeper on one end of `channel` as its standard input and
// output, with nothing else of this process: a host reading this program's
// output or an inherited audio pipe must not wait on the keeper.
pid_t spawnKeeper(const std::string& path, const std::string& displayName, const std::string& acquiredAt, int channel) {
    // dup2 clears close-on-exec on the copies at 0 and 1, so the SOCK_CLOEXEC channel still
    // reaches the child there. closefrom (a glibc extension) then drops every descriptor above
    // stderr.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, channel, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // The child starts with no signal blocked and these four signals at their default action,
    // whatever this process masks or ignores.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // posix_spawn takes non-const argv strings, so it is given mutable copies.
    std::string program = path;
    std::string display = displayName;
    std::string at = acquiredAt;
    char* argv[] = {program.data(), display.data(), at.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn reports failure through its return value rather than errno. pid is forced to -1
    // so the caller has a single sign to test.
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

} // namespace

bool handToKeeper(const std::string& displayName, const std::string& keeperPath, const PasteboardItem& item,
                  unsigned long acquiredAt, std::chrono::milliseconds timeout, std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A path given by the caller is used as it stands, without the executable check.
    const std::optional<std::string> path = keeperPath.empty() ? keeperExecutable() : std::optional<std::string>(keeperPath);
    if (!path) {
        why = std::string("the program ") + kKeeperName + " was not found beside this one";
        return false;
    }
    const std::string bytes = keeper::encodeItem(item);
    // An item whose flavours all lack data encodes to nothing, and the keeper rejects empty input
    // in any case.
    if (bytes.empty()) {
        why = "nothing on the clipboard could be read to keep";
        return false;
    }
    int channel[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        why = std::string("cannot make a socket pair: ") + std::strerror(errno);
        return false;
    }
    const pid_t pid = spawnKeeper(*path, displayName, std::to_string(acquiredAt), channel[1]);
    // The parent's copy of the child's end is closed at once. Otherwise, once the keeper drops its
    // end, recv would not see end of stream and would wait out the deadline.
    close(channel[1]);
    if (pid < 0) {
        close(channel[0]);
        why = "cannot start " + *path;
        return false;
    }
    const bool sent = sendAll(channel[0], bytes, deadline);
    // Half-closing is what ends the keeper's read loop, because it reads until end of input before
    // it answers.
    shutdown(channel[0], SHUT_WR);
    const std::optional<char> answer = sent ? receiveAnswer(channel[0], deadline) : std::nullopt;
    close(channel[0]);
    // The keeper leaves its first process at once and serves from a child.
    int status = 0;
    // This reaps the first keeper process, which exits right after forking. The serving grandchild
    // is not a child of this process.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An empty optional never equals '1', so a timeout, an early close and a '0' answer all fail
    // here.
    if (answer != '1') {
        why = sent ? "the keeper did not take the clipboard" : "the keeper did not take the contents";
        return false;
    }
    return true;
}

} // namespace quenbry::platform::linuxos
