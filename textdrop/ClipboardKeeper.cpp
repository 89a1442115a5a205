/*
 * Runs the work in a forked child that can keep serving the clipboard after it answers. The parent
 * waits on a close-on-exec pipe for the child's single status byte, then returns that byte as its
 * own status.
 */
#include "ClipboardKeeper.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <sys/wait.h>
#include <unistd.h>

namespace quenbry::textdrop {

namespace {

void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}

} // namespace

int runKeepingTheClipboard(const std::function<int(const Answered& answered)>& work) {
    flushAll(); // nothing buffered is written twice
    int status[2];
    // Without a pipe or a child, the work runs in this process with an answer callback that does
    // nothing.
    if (pipe2(status, O_CLOEXEC) != 0) {
        return work([](int) {});
    }
    const pid_t child = fork();
    if (child < 0) {
        close(status[0]);
        close(status[1]);
        return work([](int) {});
    }
    if (child == 0) {
        close(status[0]);
        return work([&status](int exitStatus) {
            flushAll();
            // Only the low byte reaches the parent; statuses 0, 1 and 2 pass unchanged.
            const auto byte = static_cast<unsigned char>(exitStatus);
            (void)!write(status[1], &byte, 1);
            close(status[1]);
            // The caller reads until our streams end.
            const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
            if (null >= 0) {
                dup2(null, STDIN_FILENO);
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                close(null);
            }
        });
    }
    close(status[1]);
    unsigned char byte = 1;
    ssize_t n = 0;
    do {
        n = read(status[0], &byte, 1);
    } while (n < 0 && errno == EINTR);
    close(status[0]);
    // n is 0 when every write end closed without a byte, as when the child ended before answering.
    if (n == 1) {
        return byte; // answered; the child may serve on
    }
    // The child ended without answering.
    int childStatus = 0;
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal counts as status 1.
    return WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : 1;
}

} // namespace quenbry::textdrop
