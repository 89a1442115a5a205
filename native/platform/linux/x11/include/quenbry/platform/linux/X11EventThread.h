#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Xlib's own header is left to the implementation files; a Display is only
// passed around by pointer here.
struct _XDisplay;
union _XEvent;

namespace quenbry::platform::linuxos {

// A display connection that only one thread touches: `setup` runs on the
// calling thread before the reader starts (select events, query extension
// opcodes), then the reader thread passes every event to `handler` until
// the object is destroyed. Handlers hand results to the main loop
// themselves; nothing here blocks the main thread.
class X11EventThread {
public:
    using Setup = std::function<bool(_XDisplay*, std::string& error)>;
    using Handler = std::function<void(_XDisplay*, _XEvent&)>;

    // Null (with `error`) when the display cannot be opened or setup fails.
    // `displayName` empty means $DISPLAY.
    static std::unique_ptr<X11EventThread> start(const std::string& displayName, const Setup& setup, Handler handler,
                                                 std::string& error);
    ~X11EventThread();

    // Runs `request` on the reader thread with its connection (requests that
    // change what the connection receives, such as key grabs) and waits until
    // the server has processed it. The reader never waits for the caller, so
    // this costs one round trip; once the reader has stopped (the server went
    // away) it returns at once.
    void runOnReader(std::function<void(_XDisplay*)> request);
    X11EventThread(const X11EventThread&) = delete;
    X11EventThread& operator=(const X11EventThread&) = delete;

private:
    X11EventThread(_XDisplay* display, Handler handler);
    void run();
    void readEvents();

    _XDisplay* display_;
    Handler handler_;
    int wake_ = -1;     // stop
    int requests_ = -1; // requests_ queued
    std::mutex mutex_;
    std::vector<std::function<void(_XDisplay*)>> queued_;
    bool stopped_ = false; // the reader has returned
    std::thread reader_;
};

// Opens a connection for the calling thread's own requests; `error` names
// the display when it cannot be opened. The first call replaces Xlib's
// default error handler (which ends the process) with one that logs and
// goes on: a window that closes while it is being read is an everyday
// race here, not a reason to stop. It also replaces Xlib's handler of a
// broken connection (X11DisplayLoss.h): the process then ends with one line
// that says so, after the program's last words (runtime/LastWords.h).
_XDisplay* openDisplay(const std::string& displayName, std::string& error);

} // namespace quenbry::platform::linuxos
