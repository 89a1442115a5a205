#pragma once

// Real applications' windows on a test display with no window manager:
// what a window manager does for them, and what their titles say.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace quenbry::test {

// A viewable top-level window whose WM_CLASS class is `className`, waiting
// for one at most `wait`; 0 when none came.
inline Window windowOfClass(Display* d, const std::string& className, std::chrono::seconds wait) {
    const Window root = DefaultRootWindow(d);
    Window found = 0;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (found == 0) {
        Window rootReturn = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, root, &rootReturn, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count && found == 0; ++i) {
                XClassHint hint{};
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(d, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                    XGetClassHint(d, children[i], &hint) != 0) {
                    if (hint.res_class != nullptr && className == hint.res_class) {
                        found = children[i];
                    }
                    XFree(hint.res_class);
                    XFree(hint.res_name);
                }
            }
            XFree(children);
        }
        if (found == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    return found;
}

// What a window manager does for a client, for clients such as xterm and
// Chromium that do neither themselves: waits (bounded, 20 s) for its
// viewable top-level window, publishes it as the active one
// (_NET_ACTIVE_WINDOW) and gives it the input focus; false when none came.
inline bool activateWindowOfClass(const std::string& display, const std::string& className) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    const auto ignore = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window found = windowOfClass(d, className, std::chrono::seconds(20));
    if (found != 0) {
        const Window root = DefaultRootWindow(d);
        const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
        XChangeProperty(d, root, active, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&found), 1);
        XSetInputFocus(d, found, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    XSetErrorHandler(ignore);
    XCloseDisplay(d);
    return found != 0;
}

// Removes a property from the viewable top-level window of this class (a
// client that does not publish it); false when there is no such window.
inline bool removeWindowProperty(const std::string& display, const std::string& className, const std::string& property) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return false;
    }
    const Window window = windowOfClass(d, className, std::chrono::seconds(0));
    if (window != 0) {
        XDeleteProperty(d, window, XInternAtom(d, property.c_str(), False));
        XSync(d, False);
    }
    XCloseDisplay(d);
    return window != 0;
}

// The title (_NET_WM_NAME, UTF-8) of the viewable top-level window of this
// class; none when there is no such window.
inline std::optional<std::string> windowTitleOfClass(const std::string& display, const std::string& className) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) {
        return std::nullopt;
    }
    const auto ignore = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::optional<std::string> title;
    if (const Window window = windowOfClass(d, className, std::chrono::seconds(0)); window != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False), 0, 65536, False,
                               XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success &&
            data != nullptr) {
            title = std::string(reinterpret_cast<const char*>(data), count);
            XFree(data);
        }
    }
    XSetErrorHandler(ignore);
    XCloseDisplay(d);
    return title;
}

} // namespace quenbry::test
