/*
 * Answers workspace queries by reading EWMH properties on the root window over a connection used
 * on the main loop, and learns of focus changes through a second connection read by an
 * X11EventThread. The shared State holds the connection, interned atoms, observers and the last
 * front application. The reader's handler only posts to the main loop, so properties are read and
 * observers run on the loop's thread. Each query walks the current windows afresh, resolving a
 * window through _NET_WM_PID, or the X-Resource client pid, then WM_CLASS and /proc.
 */
#include "quenbry/platform/linux/X11Workspace.h"

#include "quenbry/platform/common/ActivationObservers.h"
#include "quenbry/platform/common/ApplicationIdentities.h"
#include "quenbry/platform/linux/ProcFs.h"
#include "quenbry/platform/linux/X11EventThread.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

#include <algorithm>
#include <map>

namespace quenbry::platform::linuxos {

namespace {

// The CARDINAL or WINDOW values of a 32-bit property (Xlib hands them over as longs).
std::vector<unsigned long> longProperty(Display* d, Window w, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length 4096 counts 32-bit units. A property of another type or format gives an empty
    // vector, which callers treat as absent.
    if (XGetWindowProperty(d, w, property, 0, 4096, False, type, &actualType, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (actualType == type && format == 32) {
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            values.assign(longs, longs + count);
        }
        XFree(data);
    }
    return values;
}

// The pid of the local client that made `window`, as the server knows it
// (the X-Resource extension, 1.2 and later); none for a remote client.
std::optional<int> clientPid(Display* d, Window window) {
    XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
    long count = 0;
    XResClientIdValue* values = nullptr;
    if (XResQueryClientIds(d, 1, &spec, &count, &values) != Success) {
        return std::nullopt;
    }
    std::optional<int> pid;
    // When several ids come back, the last positive pid wins.
    for (long i = 0; i < count; ++i) {
        if (const pid_t found = XResGetClientPid(&values[i]); found > 0) {
            pid = static_cast<int>(found);
        }
    }
    XResClientIdsDestroy(count, values);
    return pid;
}

bool hasClientIds(Display* d) {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // Client ids need version 1.2: 1.2 and 2.0 pass, 1.1 does not.
    return XResQueryExtension(d, &eventBase, &errorBase) != 0 && XResQueryVersion(d, &major, &minor) != 0 &&
           (major > 1 || (major == 1 && minor >= 2));
}

} // namespace

// Held through a shared_ptr so the event handler can keep a weak_ptr, and a task posted after the
// workspace is gone finds nothing to lock.
struct X11Workspace::State : std::enable_shared_from_this<X11Workspace::State> {
    explicit State(runtime::MainLoop& l) : loop(l) {}
    ~State() {
        // Stops and joins the reader first, so no more tasks are posted while State is going away;
        // then the main connection closes.
        reader.reset();
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    runtime::MainLoop& loop;
    Display* display = nullptr;
    std::unique_ptr<X11EventThread> reader;
    Atom activeWindow = 0;
    Atom clientList = 0;
    Atom wmPid = 0;
    bool clientIds = false; // the server tells a client's pid
    std::map<ObserverId, ActivationObserver> observers;
    ObserverId nextObserver = 1;
    // The application last seen in front, or nullopt when the active window had none; only open
    // and activeWindowChanged set it.
    std::optional<RunningApplication> lastFront;

    Window root() const { return DefaultRootWindow(display); }

    std::optional<int> pidOf(Window window) const {
        // A zero or missing _NET_WM_PID counts as unpublished.
        if (const auto pids = longProperty(display, window, wmPid, XA_CARDINAL); !pids.empty() && pids[0] != 0) {
            return static_cast<int>(pids[0]);
        }
        // Clients such as xterm do not publish their pid.
        return clientIds ? clientPid(display, window) : std::nullopt;
    }

    std::optional<RunningApplication> applicationOf(Window window) const {
        const auto pid = pidOf(window);
        if (!pid) {
            return std::nullopt;
        }
        RunningApplication app;
        app.pid = *pid;
        std::vector<std::string> names;
        XClassHint hint{};
        // Without WM_CLASS, this method leaves the identifier and name unset, and only the
        // executable feeds the traits. For xterm, res_name "xterm" and res_class "XTerm" give
        // names {"XTerm", "xterm"}.
        if (XGetClassHint(display, window, &hint) != 0) {
            if (hint.res_class != nullptr) {
                app.bundleIdentifier = hint.res_class;
                app.localizedName = hint.res_class;
                names.emplace_back(hint.res_class);
                // Xlib allocates both strings, so each is freed once copied.
                XFree(hint.res_class);
            }
            if (hint.res_name != nullptr) {
                names.emplace_back(hint.res_name);
                XFree(hint.res_name);
            }
        }
        app.bundlePath = executablePath(app.pid);
        app.traits = common::applicationTraits(names, app.bundlePath);
        return app;
    }

    Window frontWindow() const {
        const auto active = longProperty(display, root(), activeWindow, XA_WINDOW);
        // Zero means no active window, or no window manager publishing one.
        return active.empty() ? 0 : active[0];
    }

    std::vector<Window> clientWindows() const {
        const auto list = longProperty(display, root(), clientList, XA_WINDOW);
        return {list.begin(), list.end()};
    }

    void activeWindowChanged() {
        const auto front = frontWindow() != 0 ? applicationOf(frontWindow()) : std::nullopt;
        // Only a known application with a new pid counts. Going from A to an unknown window and
        // back to A reports A twice, because lastFront was cleared in between.
        const bool changed = front && (!lastFront || lastFront->pid != front->pid);
        lastFront = front;
        if (!changed) {
            return;
        }
        common::notifyActivationObservers(observers, *front);
    }
};

std::unique_ptr<X11Workspace> X11Workspace::open(runtime::MainLoop& loop, const std::string& displayName, std::string& error) {
    auto state = std::make_shared<State>(loop);
    state->display = openDisplay(displayName, error);
    if (state->display == nullptr) {
        return nullptr;
    }
    state->activeWindow = XInternAtom(state->display, "_NET_ACTIVE_WINDOW", False);
    state->clientList = XInternAtom(state->display, "_NET_CLIENT_LIST", False);
    state->wmPid = XInternAtom(state->display, "_NET_WM_PID", False);
    state->clientIds = hasClientIds(state->display);
    // Seeded so that the first change does not report the application already in front.
    state->lastFront = state->frontWindow() != 0 ? state->applicationOf(state->frontWindow()) : std::nullopt;
    // The atom is copied so the handler on the reader thread reads no State.
    const Atom activeWindow = state->activeWindow;
    state->reader = X11EventThread::start(
        displayName,
        [](Display* d, std::string&) {
            // Runs on this thread, on the reader's own connection, before its thread starts; only
            // root property changes are delivered.
            XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
            return true;
        },
        [weak = std::weak_ptr<State>(state), &loop, activeWindow](Display*, XEvent& e) {
            if (e.type == PropertyNotify && e.xproperty.atom == activeWindow) {
                // Each _NET_ACTIVE_WINDOW change becomes one task on the loop, where the main
                // connection and the observers are used.
                loop.post([weak] {
                    if (auto self = weak.lock()) {
                        self->activeWindowChanged();
                    }
                });
            }
        },
        error);
    // Returning null here destroys state, which closes the display opened above.
    if (!state->reader) {
        return nullptr;
    }
    return std::unique_ptr<X11Workspace>(new X11Workspace(std::move(state)));
}

X11Workspace::X11Workspace(std::shared_ptr<State> state) : state_(std::move(state)) {}

X11Workspace::~X11Workspace() = default;

std::optional<RunningApplication> X11Workspace::frontmostApplication() const {
    const Window window = state_->frontWindow();
    return window != 0 ? state_->applicationOf(window) : std::nullopt;
}

std::vector<RunningApplication> X11Workspace::runningApplications() const {
    // Keyed by pid, so each application appears once, named after the first window found for it,
    // in ascending pid order.
    std::map<int, RunningApplication> byPid;
    auto windows = state_->clientWindows();
    windows.push_back(state_->frontWindow()); // also without a window manager's list
    for (Window window : windows) {
        if (window == 0) {
            continue;
        }
        if (auto app = state_->applicationOf(window); app && !byPid.contains(app->pid)) {
            byPid.emplace(app->pid, std::move(*app));
        }
    }
    std::vector<RunningApplication> apps;
    for (auto& [pid, app] : byPid) {
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<RunningApplication> X11Workspace::applicationWithPid(int pid) const {
    // Rebuilds the whole list, so every window is queried.
    for (auto& app : runningApplications()) {
        if (app.pid == pid) {
            return app;
        }
    }
    return std::nullopt;
}

bool X11Workspace::activate(int pid) {
    Display* d = state_->display;
    // Only _NET_CLIENT_LIST is searched, so an application known only through the active window is
    // not found here.
    for (Window window : state_->clientWindows()) {
        const auto app = state_->applicationOf(window);
        if (!app || app->pid != pid) {
            continue;
        }
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = window;
        request.xclient.message_type = state_->activeWindow;
        request.xclient.format = 32;
        request.xclient.data.l[0] = 1; // from an application
        request.xclient.data.l[1] = CurrentTime;
        // Sent to the root with the redirect and notify masks so the window manager receives it.
        // True means the request was sent, not that it was obeyed.
        XSendEvent(d, state_->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(d);
        return true;
    }
    return false;
}

std::optional<int> X11Workspace::parentProcessId(int pid) const { return parentPidFromProc(pid); }

Workspace::ObserverId X11Workspace::addActivationObserver(ActivationObserver observer) {
    // Ids start at 1 and only grow, so a removed id is never handed out again.
    const ObserverId id = state_->nextObserver++;
    state_->observers.emplace(id, std::move(observer));
    return id;
}

void X11Workspace::removeActivationObserver(ObserverId id) { state_->observers.erase(id); }

} // namespace quenbry::platform::linuxos
