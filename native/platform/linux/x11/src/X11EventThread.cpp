/*
 * Opens X connections with process-wide error handlers, and runs a reader thread that alone uses
 * its connection. The thread polls the X descriptor and two eventfds, one to stop and one to
 * announce requests queued by runOnReader. Callers of runOnReader block on a promise that the
 * reader fulfils after XSync.
 */
#include "quenbry/platform/linux/X11EventThread.h"

#include "X11DisplayLoss.h"

#include <poll.h>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

#include <X11/Xlib.h>

namespace quenbry::platform::linuxos {

namespace {

int logError(Display* display, XErrorEvent* event) {
    // BadWindow is dropped silently, because a window that closes between listing and reading is
    // expected. Returning lets Xlib carry on.
    if (event->error_code != BadWindow) {
        char text[128] = {};
        XGetErrorText(display, event->error_code, text, sizeof text);
        std::fprintf(stderr, "[X11] request %d failed: %s\n", event->request_code, text);
    }
    return 0;
}

} // namespace

Display* openDisplay(const std::string& displayName, std::string& error) {
    static std::once_flag handlerSet;
    // Set once per process; later calls only open a display.
    std::call_once(handlerSet, [] { XSetErrorHandler(logError); });
    installDisplayLossHandler();
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (display == nullptr) {
        // XDisplayName(nullptr) gives the name Xlib took from $DISPLAY, for the message.
        const char* name = displayName.empty() ? XDisplayName(nullptr) : displayName.c_str();
        error = std::string("cannot open the X display \"") + (name != nullptr ? name : "") + "\"";
    }
    return display;
}

std::unique_ptr<X11EventThread> X11EventThread::start(const std::string& displayName, const Setup& setup, Handler handler,
                                                      std::string& error) {
    Display* display = openDisplay(displayName, error);
    if (display == nullptr) {
        return nullptr;
    }
    // Setup runs before the thread exists, so it alone uses the connection.
    if (setup && !setup(display, error)) {
        XCloseDisplay(display);
        return nullptr;
    }
    // Flushes so setup's requests reach the server before the reader starts waiting for events.
    XFlush(display);
    std::unique_ptr<X11EventThread> thread(new X11EventThread(display, std::move(handler)));
    if (thread->wake_ < 0 || thread->requests_ < 0) {
        error = "cannot create an eventfd";
        return nullptr;
    }
    // The raw pointer stays valid for the thread's life because the destructor joins before the
    // object goes.
    thread->reader_ = std::thread([raw = thread.get()] { raw->run(); });
    return thread;
}

X11EventThread::X11EventThread(Display* display, Handler handler)
    : display_(display), handler_(std::move(handler)), wake_(eventfd(0, EFD_CLOEXEC)),
      requests_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void X11EventThread::runOnReader(std::function<void(Display*)> request) {
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    {
        std::lock_guard lock(mutex_);
        if (stopped_) {
            return; // the connection is gone: nothing to change on it
        }
        queued_.push_back([request = std::move(request), done](Display* d) {
            request(d);
            // XSync waits until the server has processed the request before the caller is
            // released.
            XSync(d, False);
            done->set_value();
        });
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(requests_, &one, sizeof one);
    // If the reader stops first, run() clears the queue and destroys the promise. The future then
    // becomes ready with a broken promise, and wait returns.
    finished.wait();
}

X11EventThread::~X11EventThread() {
    if (reader_.joinable()) {
        const std::uint64_t one = 1;
        // Waking the stop eventfd makes readEvents return. The display closes only after the join,
        // since the reader uses it.
        [[maybe_unused]] auto written = write(wake_, &one, sizeof one);
        reader_.join();
    }
    for (int fd : {wake_, requests_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    XCloseDisplay(display_);
}

void X11EventThread::run() {
    readEvents();
    // Requests still queued are dropped; their callers stop waiting.
    std::lock_guard lock(mutex_);
    stopped_ = true;
    queued_.clear();
}

void X11EventThread::readEvents() {
    const int fd = ConnectionNumber(display_);
    while (true) {
        // Xlib may already hold events it read while answering a request.
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            handler_(display_, event);
        }
        pollfd fds[3] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}, {requests_, POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            // A failed poll, such as one interrupted by a signal, is simply retried.
            continue;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            // Stop is checked before requests, so queued requests are not run once the destructor
            // has signalled.
            return;
        }
        if ((fds[2].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            // An eventfd sums its writes and one read resets it, so several runOnReader calls are
            // drained by one read and one swap.
            [[maybe_unused]] auto got = read(requests_, &count, sizeof count);
            std::vector<std::function<void(Display*)>> requests;
            {
                std::lock_guard lock(mutex_);
                requests.swap(queued_);
            }
            for (auto& request : requests) {
                request(display_);
            }
        }
        // Checked after the requests, so those already queued in this round still run.
        if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
            return; // the server went away; nothing more will arrive
        }
    }
}

} // namespace quenbry::platform::linuxos
