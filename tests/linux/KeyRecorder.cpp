// A small X client that records what it is typed: one window with input
// focus, an input context as real toolkits use one, and one line on stdout
// per character received ("U+XXXX", the code point in hex). Prints "ready"
// once it has focus. There is no window manager under Xvfb, so it also
// publishes itself as the active window (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST)
// as one would. Its WM_CLASS class is its first argument, else
// $QUENBRY_RECORDER_CLASS, else "QuenbryKeyRecorder". Stops when stdin closes.
// With $QUENBRY_RECORDER_PASTES set, Control+V pastes as applications do: it converts CLIPBOARD to UTF8_STRING
// and prints "pasted <text>" (newlines and backslashes escaped as \n, \\),
// or "pasted nothing" when the owner refuses.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

char32_t decodeOne(const unsigned char* s, int length, int& used) {
    const unsigned char b = s[0];
    int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
    if (n > length) {
        n = length;
    }
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (int i = 1; i < n; ++i) {
        c = (c << 6) | (s[i] & 0x3F);
    }
    used = n;
    return c;
}

void printPasted(Display* d, const XSelectionEvent& reply) {
    if (reply.property == None) {
        std::printf("pasted nothing\n");
        std::fflush(stdout);
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(d, reply.requestor, reply.property, 0, 1 << 20, True, AnyPropertyType, &type, &format, &count, &after,
                       &data);
    std::string text;
    for (unsigned long i = 0; data != nullptr && format == 8 && i < count; ++i) {
        const char c = static_cast<char>(data[i]);
        text += c == '\n' ? std::string("\\n") : c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    if (data != nullptr) {
        XFree(data);
    }
    std::printf("pasted %s\n", text.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "C.UTF-8");
    XSetLocaleModifiers("@im=none");
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    const Window w = XCreateSimpleWindow(d, root, 10, 10, 200, 100, 0, 0, 0xFFFFFF);
    const char* fromEnvironment = std::getenv("QUENBRY_RECORDER_CLASS");
    std::string className = argc > 1 ? argv[1] : fromEnvironment != nullptr ? fromEnvironment : "QuenbryKeyRecorder";
    std::string instance = "recorder";
    XClassHint hint{instance.data(), className.data()};
    XSetClassHint(d, w, &hint);
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
    XIM im = XOpenIM(d, nullptr, nullptr, nullptr);
    XIC ic = im != nullptr ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, w, XNFocusWindow, w, nullptr)
                           : nullptr;
    if (ic == nullptr) {
        std::fprintf(stderr, "no input context\n");
        return 1;
    }
    XMapWindow(d, w);
    for (XEvent e;;) {
        XNextEvent(d, &e);
        if (e.type == MapNotify) {
            break;
        }
    }
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    const Atom windowList[] = {w};
    XChangeProperty(d, root, XInternAtom(d, "_NET_CLIENT_LIST", False), XA_WINDOW, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(windowList), 1);
    XChangeProperty(d, root, XInternAtom(d, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(windowList), 1);
    XSync(d, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const bool pastes = std::getenv("QUENBRY_RECORDER_PASTES") != nullptr;
    const int fd = ConnectionNumber(d);
    while (true) {
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionNotify) {
                printPasted(d, e.xselection);
                continue;
            }
            if (XFilterEvent(&e, None) || e.type != KeyPress) {
                continue;
            }
            if (pastes && (e.xkey.state & ControlMask) != 0 && XLookupKeysym(&e.xkey, 0) == XK_v) {
                XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False), XInternAtom(d, "UTF8_STRING", False),
                                  XInternAtom(d, "RECORDER_PASTE", False), w, e.xkey.time);
                XFlush(d);
                continue;
            }
            char buffer[64];
            KeySym keysym = 0;
            Status status = 0;
            const int length = Xutf8LookupString(ic, &e.xkey, buffer, sizeof buffer, &keysym, &status);
            if (status != XLookupChars && status != XLookupBoth) {
                continue;
            }
            for (int i = 0; i < length;) {
                int used = 1;
                const char32_t c = decodeOne(reinterpret_cast<const unsigned char*>(buffer + i), length - i, used);
                std::printf("U+%04X\n", static_cast<unsigned>(c));
                i += used;
            }
            std::fflush(stdout);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {0, POLLIN, 0}};
        poll(fds, 2, -1);
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char scratch[64];
            if (read(0, scratch, sizeof scratch) <= 0) {
                break;
            }
        }
    }
    XDestroyIC(ic);
    XCloseIM(im);
    XCloseDisplay(d);
    return 0;
}
