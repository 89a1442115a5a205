#include "Xvfb.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <X11/Xlib.h>

extern char** environ;

namespace quenbry::test {

namespace {

// Starts Xvfb on `display` and waits for it to report readiness on fd 3;
// the pid, or -1 when it did not come up (the number was taken).
pid_t startOn(int display, const std::string& logPath, const std::string& screen) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]); // first: it may be fd 3
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
    // -noreset: a server resets when its last client leaves (the readiness
    // check below is one), and refuses connections while it does.
    std::vector<std::string> args = {"Xvfb", ":" + std::to_string(display), "-displayfd", "3", "-screen", "0", screen,
                                     "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string number;
    char c;
    while (pid > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (pid > 0 && number.empty()) { // it gave up: the display is in use
        int status = 0;
        waitpid(pid, &status, 0);
        return -1;
    }
    return pid;
}

} // namespace

Xvfb::Xvfb(const std::string& logPath, const std::string& screen) {
    // Numbers far from the low ones other servers (and Xvfb's own search
    // from :0) take, spread by pid: tests running in parallel, and servers of
    // other test runs shutting down, do not meet on one display.
    const int first = 300 + static_cast<int>(getpid() % 3000) * 7 % 3000;
    for (int attempt = 0; attempt < 20 && pid_ < 0; ++attempt) {
        const int display = first + attempt;
        pid_ = startOn(display, logPath, screen);
        if (pid_ > 0) {
            name_ = ":" + std::to_string(display);
        }
    }
    if (pid_ > 0) {
        if (Display* d = XOpenDisplay(name_.c_str())) {
            XCloseDisplay(d);
            ready_ = true;
        }
    }
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        ready_ = false;
    }
}

} // namespace quenbry::test
