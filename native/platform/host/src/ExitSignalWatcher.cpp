/*
 * Turns TERM, INT and HUP into reads on a signalfd that a thread of its own polls, so `beforeExit`
 * runs as ordinary code and not inside a signal handler; then it ends the process with the same
 * signal. start() creates both descriptors before it blocks anything, so on failure the signals
 * are left untouched. The destructor wakes the thread through the eventfd and joins it before it
 * closes either descriptor.
 */
#include "ExitSignalWatcher.h"

#include <csignal>
#include <cstdint>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace quenbry::platform {

namespace {

sigset_t endingSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

std::unique_ptr<ExitSignalWatcher> ExitSignalWatcher::start(std::function<void()> beforeExit) {
    const sigset_t set = endingSignals();
    std::unique_ptr<ExitSignalWatcher> watcher(new ExitSignalWatcher());
    watcher->beforeExit_ = std::move(beforeExit);
    watcher->signals_ = signalfd(-1, &set, SFD_CLOEXEC);
    watcher->stop_ = eventfd(0, EFD_CLOEXEC);
    if (watcher->signals_ < 0 || watcher->stop_ < 0) {
        return nullptr; // the signals keep their default action
    }
    // A signalfd reports only signals that are blocked; unblocked, they would keep their default
    // action and end the process at once.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The raw pointer stays valid because the destructor joins the thread before any member goes.
    watcher->thread_ = std::thread([raw = watcher.get()] { raw->run(); });
    return watcher;
}

ExitSignalWatcher::~ExitSignalWatcher() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(stop_, &one, sizeof one);
        thread_.join();
    }
    if (signals_ >= 0) {
        close(signals_);
    }
    if (stop_ >= 0) {
        close(stop_);
    }
}

void ExitSignalWatcher::run() {
    pollfd fds[2] = {{signals_, POLLIN, 0}, {stop_, POLLIN, 0}};
    for (;;) {
        if (poll(fds, 2, -1) < 0) {
            continue; // EINTR
        }
        // Stop is checked before signals, so shutdown wins when both are ready.
        if ((fds[1].revents & POLLIN) != 0) {
            return;
        }
        signalfd_siginfo info{};
        if ((fds[0].revents & POLLIN) == 0 || read(signals_, &info, sizeof info) != sizeof info) {
            continue;
        }
        beforeExit_();
        // End as the signal would have ended the process.
        const int signal = static_cast<int>(info.ssi_signo);
        // With the default action restored and the signal unblocked in this thread, raise() ends
        // the process as the signal would have. If it does not, _exit gives the shell-style
        // status, e.g. SIGTERM (15) → 143.
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(signal);
        _exit(128 + signal);
    }
}

} // namespace quenbry::platform
