#pragma once

#include <functional>
#include <memory>
#include <thread>

namespace quenbry::platform {

// Lets a program put its affairs in order when it is told to end (TERM, INT,
// HUP): `beforeExit` runs on a thread of its own, then the signal ends the
// process as it would have. start() blocks those signals in the calling
// thread, so it must come before the program starts other threads (they
// inherit the mask and leave the signals to the watcher).
class ExitSignalWatcher {
public:
    static std::unique_ptr<ExitSignalWatcher> start(std::function<void()> beforeExit);
    ~ExitSignalWatcher();
    ExitSignalWatcher(const ExitSignalWatcher&) = delete;
    ExitSignalWatcher& operator=(const ExitSignalWatcher&) = delete;

private:
    ExitSignalWatcher() = default;
    void run();

    std::function<void()> beforeExit_;
    int signals_ = -1; // signalfd
    int stop_ = -1;    // eventfd
    std::thread thread_;
};

} // namespace quenbry::platform
