#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <poll.h>
#include <string>
#include <thread>

namespace quenbry::test {

// A clipboard manager as desktops run one: it owns CLIPBOARD_MANAGER and,
// when an exiting owner asks it to SAVE_TARGETS, copies the clipboard's
// UTF8_STRING, takes CLIPBOARD itself and answers the owner; from then on
// it serves that text. Runs on its own thread and connection.
class FakeClipboardManager {
public:
    // When the display cannot be opened, d_ stays null and no thread starts. ready() then reports
    // false, and the destructor skips both the join and XCloseDisplay.
    explicit FakeClipboardManager(const std::string& display) : d_(XOpenDisplay(display.c_str())) {
        if (d_ == nullptr) {
            return;
        }
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
        manager_ = XInternAtom(d_, "CLIPBOARD_MANAGER", False);
        save_ = XInternAtom(d_, "SAVE_TARGETS", False);
        targets_ = XInternAtom(d_, "TARGETS", False);
        utf8_ = XInternAtom(d_, "UTF8_STRING", False);
        saved_ = XInternAtom(d_, "MANAGER_SAVED", False);
        // XSync makes the ownership take effect before the constructor returns, so an owner that
        // exits afterwards finds this manager.
        XSetSelectionOwner(d_, manager_, w_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { run(); });
    }
    // run() checks stop_ only between batches of events, and each poll waits at most 20 ms, so the
    // join returns soon after that.
    ~FakeClipboardManager() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (d_ != nullptr) {
            XCloseDisplay(d_);
        }
    }
    bool ready() const { return d_ != nullptr; }

private:
    void reply(const XSelectionRequestEvent& request, Atom property) {
        XSelectionEvent event{};
        event.type = SelectionNotify;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        event.time = request.time;
        XSendEvent(d_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&event));
        XFlush(d_);
    }

    // Copies the owner's text; the owner keeps serving while it waits.
    void save(const XSelectionRequestEvent& request) {
        // The owner's UTF8_STRING arrives in the saved_ property of w_. The loop discards every
        // event until the SelectionNotify.
        XConvertSelection(d_, clipboard_, utf8_, saved_, w_, request.time);
        XEvent event;
        do {
            XNextEvent(d_, &event);
        } while (event.type != SelectionNotify);
        // The owner refused the conversion, so the requester gets None and no text is kept.
        if (event.xselection.property == None) {
            reply(request, None);
            return;
        }
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // The length argument counts 32-bit units, and True deletes the property once it has been
        // read.
        XGetWindowProperty(d_, w_, saved_, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after, &data);
        text_.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        // After this, CLIPBOARD requests come back to this connection and run() answers them from
        // text_.
        XSetSelectionOwner(d_, clipboard_, w_, CurrentTime);
        reply(request, request.property);
    }

    void serve(const XSelectionRequestEvent& request) {
        // The TARGETS reply lists the two atoms that serve() can answer, in format 32.
        if (request.target == targets_) {
            const Atom offered[] = {targets_, utf8_};
            XChangeProperty(d_, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else if (request.target == utf8_) {
            XChangeProperty(d_, request.requestor, request.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
        } else {
            // An unsupported target gets a refusal, written as a None property.
            reply(request, None);
            return;
        }
        reply(request, request.property);
    }

    void run() {
        while (!stop_) {
            while (XPending(d_) > 0) {
                XEvent event;
                XNextEvent(d_, &event);
                if (event.type != SelectionRequest) {
                    continue;
                }
                if (event.xselectionrequest.selection == manager_ && event.xselectionrequest.target == save_) {
                    save(event.xselectionrequest);
                } else if (event.xselectionrequest.selection == clipboard_) {
                    serve(event.xselectionrequest);
                } else {
                    reply(event.xselectionrequest, None);
                }
            }
            // The 20 ms poll lets the loop notice stop_ even when no events arrive.
            pollfd fd{ConnectionNumber(d_), POLLIN, 0};
            poll(&fd, 1, 20);
        }
    }

    Display* d_ = nullptr;
    Window w_ = 0;
    Atom clipboard_ = 0, manager_ = 0, save_ = 0, targets_ = 0, utf8_ = 0, saved_ = 0;
    std::string text_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace quenbry::test
