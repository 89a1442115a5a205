#include "X11DisplayLoss.h"

#include "quenbry/runtime/LastWords.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <unistd.h>

#include <X11/Xlib.h>

namespace quenbry::platform::linuxos {

namespace {

// Xlib calls the handler once a connection can no longer be read or
// written: the server ended or closed it. errno says nothing more then (it
// holds whatever the last system call left there, through xcb).
std::string reason(Display* display) {
    return std::string("the connection to \"") + (display != nullptr ? DisplayString(display) : "") +
           "\" was closed (the X server ended or closed it)";
}

// Must not return: Xlib ends the process itself when it does.
int endProcess(Display* display) {
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        // Another thread's connection broke first and is ending the process.
        while (true) {
            pause();
        }
    }
    std::fprintf(stderr, "[X11] the X display went away: %s\n", reason(display).c_str());
    std::fflush(stderr);
    runtime::sayLastWords();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(1);
}

} // namespace

void installDisplayLossHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] { XSetIOErrorHandler(endProcess); });
}

} // namespace quenbry::platform::linuxos
