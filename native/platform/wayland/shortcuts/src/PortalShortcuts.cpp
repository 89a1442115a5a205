/*
 * Drives the GlobalShortcuts portal over sd-bus on a thread of its own and turns the portal's
 * signals into key presses and releases on the main loop. open probes the portal synchronously and
 * then starts State::run. run watches Activated and Deactivated, calls CreateSession, and calls
 * BindShortcuts from that call's Response. Each later signal is matched to a kShortcuts entry and
 * posted to the loop as a task. The destructor wakes the thread through the eventfd, joins it and
 * releases any keys still held.
 */
#include "quenbry/platform/wayland/PortalShortcuts.h"

#include "quenbry/platform/common/KeyNames.h"
#include "quenbry/runtime/WorkItem.h"

#include <X11/keysym.h>
#include <systemd/sd-bus.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>

namespace quenbry::platform::wayland {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr std::uint64_t kCallTimeoutMicroseconds = 2'000'000;

// The push-to-talk keys by the names the settings use, with the keysym each
// is preferably triggered by.
struct Shortcut {
    std::string_view id;
    std::string_view description;
    std::string_view trigger;
    common::Keysym keysym;
};

// Each id is both the settings name and the shortcut id sent to the portal; onShortcut maps an
// incoming id back to its keysym here.
constexpr std::array<Shortcut, 15> kShortcuts = {{
    {"LeftCommand", "Push-to-talk: Left Super", "Super_L", XK_Super_L},
    {"RightCommand", "Push-to-talk: Right Super", "Super_R", XK_Super_R},
    {"LeftOption", "Push-to-talk: Left Alt", "Alt_L", XK_Alt_L},
    {"RightOption", "Push-to-talk: Right Alt", "Alt_R", XK_Alt_R},
    {"LeftControl", "Push-to-talk: Left Control", "Control_L", XK_Control_L},
    {"RightControl", "Push-to-talk: Right Control", "Control_R", XK_Control_R},
    {"LeftShift", "Push-to-talk: Left Shift", "Shift_L", XK_Shift_L},
    {"RightShift", "Push-to-talk: Right Shift", "Shift_R", XK_Shift_R},
    {"F13", "Push-to-talk: F13", "F13", XK_F13},
    {"F14", "Push-to-talk: F14", "F14", XK_F14},
    {"F15", "Push-to-talk: F15", "F15", XK_F15},
    {"F16", "Push-to-talk: F16", "F16", XK_F16},
    {"F17", "Push-to-talk: F17", "F17", XK_F17},
    {"F18", "Push-to-talk: F18", "F18", XK_F18},
    {"F19", "Push-to-talk: F19", "F19", XK_F19},
}};

// Prefers the D-Bus error's name and message. Otherwise r is a negative errno from sd-bus, so r =
// -ETIMEDOUT gives the strerror text for ETIMEDOUT.
std::string errorText(const sd_bus_error& error, int r) {
    if (sd_bus_error_is_set(&error)) {
        return std::string(error.name) + ": " + (error.message != nullptr ? error.message : "");
    }
    return std::strerror(-r);
}

} // namespace

struct PortalShortcuts::State {
    State(runtime::MainLoop& l, WaylandVirtualKeyboard& k) : loop(l), keyboard(k) {}
    ~State() {
        // The slots are dropped before the bus, which is then flushed, closed and unreferenced. On
        // open's failure paths no thread was started.
        for (sd_bus_slot* slot : {responseSlot, activatedSlot, deactivatedSlot}) {
            sd_bus_slot_unref(slot);
        }
        if (bus != nullptr) {
            sd_bus_flush_close_unref(bus);
        }
        if (wake >= 0) {
            close(wake);
        }
    }

    runtime::MainLoop& loop;
    WaylandVirtualKeyboard& keyboard;
    std::weak_ptr<State> self; // for tasks posted from the thread
    // The thread's, once it runs.
    sd_bus* bus = nullptr;
    sd_bus_slot* responseSlot = nullptr;
    sd_bus_slot* activatedSlot = nullptr;
    sd_bus_slot* deactivatedSlot = nullptr;
    std::string session;     // the session's object path, once created
    int wake = -1;
    std::thread thread;

    // Called from a posted task when the bus is lost, and from the destructor, so keys held at
    // that point do not stay down.
    void releaseAll() { keyboard.releaseObservedKeys(loop.clock().now()); }

    // The path of the Request object a call with `token` will answer on.
    std::string requestPath(const std::string& token) const {
        // Example: the unique name ":1.42" loses its leading colon and has its dots turned into
        // underscores, giving "/org/freedesktop/portal/desktop/request/1_42/quenbry_create" for
        // the create token.
        const char* unique = nullptr;
        sd_bus_get_unique_name(bus, &unique);
        std::string sender = unique != nullptr ? unique + 1 : "";
        for (char& c : sender) {
            c = c == '.' ? '_' : c;
        }
        return std::string(kPortalPath) + "/request/" + sender + "/" + token;
    }

    // Waits for the Response on `token`'s Request before calling, so that
    // it cannot come first.
    bool expectResponse(const std::string& token, sd_bus_message_handler_t handler) {
        // The previous Response match is dropped, so only one Request is watched at a time: first
        // create's, then bind's.
        sd_bus_slot_unref(responseSlot);
        responseSlot = nullptr;
        const int r = sd_bus_match_signal(bus, &responseSlot, kPortal, requestPath(token).c_str(), kRequestInterface,
                                          "Response", handler, this);
        if (r < 0) {
            std::fprintf(stderr, "[Keyboard] cannot watch the shortcuts portal's answers: %s\n", std::strerror(-r));
        }
        return r >= 0;
    }

    bool call(sd_bus_message* message, const char* what) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // Blocks for up to two seconds. The reply carries only the Request path; the actual answer
        // arrives later as the Response signal. The message is unreferenced here, so callers must
        // not use it afterwards.
        const int r = sd_bus_call(bus, message, kCallTimeoutMicroseconds, &error, &reply);
        if (r < 0) {
            std::fprintf(stderr, "[Keyboard] the shortcuts portal refused %s: %s\n", what, errorText(error, r).c_str());
        }
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
        sd_bus_message_unref(message);
        return r >= 0;
    }

    void createSession() {
        sd_bus_message* m = nullptr;
        // If the match or the message cannot be made, nothing is called and no Response will
        // arrive, so the keys stay off.
        if (!expectResponse("quenbry_create", &State::onCreated) ||
            sd_bus_message_new_method_call(bus, &m, kPortal, kPortalPath, kShortcutsInterface, "CreateSession") < 0) {
            return;
        }
        // Two options: the Request token that expectResponse watches, and the token from which the
        // session's own path is built.
        sd_bus_message_append(m, "a{sv}", 2, "handle_token", "s", "quenbry_create", "session_handle_token", "s", "quenbry_keys");
        call(m, "a session");
    }

    void bindShortcuts() {
        sd_bus_message* m = nullptr;
        if (!expectResponse("quenbry_bind", &State::onBound) ||
            sd_bus_message_new_method_call(bus, &m, kPortal, kPortalPath, kShortcutsInterface, "BindShortcuts") < 0) {
            return;
        }
        // BindShortcuts takes (o session, a(sa{sv}) shortcuts, s parent_window, a{sv} options):
        // one entry per kShortcuts row, an empty parent window, and the token watched for its
        // Response.
        sd_bus_message_append(m, "o", session.c_str());
        sd_bus_message_open_container(m, 'a', "(sa{sv})");
        for (const Shortcut& s : kShortcuts) {
            const std::string id(s.id);
            const std::string description(s.description);
            const std::string trigger(s.trigger);
            sd_bus_message_append(m, "(sa{sv})", id.c_str(), 2, "description", "s", description.c_str(),
                                  "preferred_trigger", "s", trigger.c_str());
        }
        sd_bus_message_close_container(m);
        sd_bus_message_append(m, "sa{sv}", "", 1, "handle_token", "s", "quenbry_bind");
        call(m, "the shortcuts");
    }

    // Response(u code, a{sv} results): the code, and the session handle
    // among the results when `sessionHandle` is asked for.
    static std::optional<std::uint32_t> readResponse(sd_bus_message* m, std::string* sessionHandle) {
        std::uint32_t code = 0;
        if (sd_bus_message_read(m, "u", &code) < 0 || sd_bus_message_enter_container(m, 'a', "{sv}") < 0) {
            return std::nullopt;
        }
        // A failed read or a malformed entry gives nullopt. Keys other than session_handle are
        // skipped whole.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
            const char* key = nullptr;
            if (sd_bus_message_read(m, "s", &key) < 0 || key == nullptr) {
                return std::nullopt;
            }
            char type = 0;
            const char* contents = nullptr;
            // The session handle is accepted typed either as a string or as an object path; other
            // types are skipped like any other key.
            if (sessionHandle != nullptr && std::string_view(key) == "session_handle" &&
                sd_bus_message_peek_type(m, &type, &contents) >= 0 && contents != nullptr &&
                (contents == std::string_view("s") || contents == std::string_view("o"))) {
                const char* value = nullptr;
                sd_bus_message_read(m, "v", contents, &value);
                *sessionHandle = value != nullptr ? value : "";
            } else {
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_exit_container(m);
        return code;
    }

    static int onCreated(sd_bus_message* m, void* data, sd_bus_error*) {
        auto* state = static_cast<State*>(data);
        std::string handle;
        const auto code = readResponse(m, &handle);
        // A missing code (nullopt compares unequal to 0), a nonzero code or an empty handle ends
        // the setup here. The -1 in the log stands for an unreadable Response.
        if (code != 0u || handle.empty()) {
            std::fprintf(stderr, "[Keyboard] the shortcuts portal gave no session (answer %d): push-to-talk and hotkeys stay off\n",
                         code ? static_cast<int>(*code) : -1);
            return 0;
        }
        state->session = handle;
        // Binding can start only here, because it needs the session path. It runs on the bus
        // thread, inside sd_bus_process.
        state->bindShortcuts();
        return 0;
    }

    static int onBound(sd_bus_message* m, void*, sd_bus_error*) {
        const auto code = readResponse(m, nullptr);
        if (code != 0u) {
            std::fprintf(stderr, "[Keyboard] the push-to-talk shortcuts were not bound (answer %d): push-to-talk and hotkeys stay off\n",
                         code ? static_cast<int>(*code) : -1);
        }
        return 0;
    }

    // Activated / Deactivated(o session, s id, t timestamp, a{sv} options).
    static int onShortcut(sd_bus_message* m, void* data, bool isDown) {
        auto* state = static_cast<State*>(data);
        const char* session = nullptr;
        const char* id = nullptr;
        std::uint64_t timestamp = 0;
        // Signals for other sessions are dropped, as are any that arrive while the session path is
        // still empty.
        if (sd_bus_message_read(m, "ost", &session, &id, &timestamp) < 0 || state->session != session) {
            return 0;
        }
        for (const Shortcut& s : kShortcuts) {
            if (s.id == id) {
                // The keycode is looked up on the bus thread; only the keyboard call is deferred
                // to the main loop, through the weak self pointer.
                const std::uint16_t keyCode = common::keyCodeForKeysym(s.keysym);
                state->loop.post(runtime::weakTask(state->self, [keyCode, isDown](State& st) {
                    st.keyboard.observeKey(keyCode, isDown, st.loop.clock().now());
                }));
            }
        }
        return 0;
    }
    static int onActivated(sd_bus_message* m, void* data, sd_bus_error*) { return onShortcut(m, data, true); }
    static int onDeactivated(sd_bus_message* m, void* data, sd_bus_error*) { return onShortcut(m, data, false); }

    void run() {
        // Both matches are in place before the session exists, so no signal sent after binding is
        // missed.
        sd_bus_match_signal(bus, &activatedSlot, kPortal, kPortalPath, kShortcutsInterface, "Activated", &State::onActivated, this);
        sd_bus_match_signal(bus, &deactivatedSlot, kPortal, kPortalPath, kShortcutsInterface, "Deactivated", &State::onDeactivated,
                            this);
        createSession();
        while (true) {
            int r = 0;
            // Each sd_bus_process call handles one message and returns a positive value while more
            // may be waiting, so it is called until it returns 0.
            while ((r = sd_bus_process(bus, nullptr)) > 0) {
            }
            if (r < 0) {
                std::fprintf(stderr, "[Keyboard] lost the session bus (%s): push-to-talk and hotkeys stop\n", std::strerror(-r));
                break;
            }
            std::uint64_t until = 0;
            int timeout = -1;
            // sd-bus gives an absolute CLOCK_MONOTONIC time in microseconds, or UINT64_MAX for
            // none. Rounding up keeps poll from waking just before that time: 1,500 µs left gives
            // (1500 + 999) / 1000 = 2 ms, and a time already passed gives 0.
            if (sd_bus_get_timeout(bus, &until) > 0 && until != UINT64_MAX) {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
                timeout = until > nowUs ? static_cast<int>((until - nowUs + 999) / 1000) : 0;
            }
            pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
                break;
            }
            // Only the destructor writes to wake. The session is closed while the bus is still
            // usable, and no release is posted because the destructor releases the keys itself.
            if (fds[1].revents != 0) {
                closeSession();
                return;
            }
        }
        // Reached when the bus is lost or poll fails.
        loop.post(runtime::weakTask(self, [](State& s) { s.releaseAll(); }));
    }

    void closeSession() {
        sd_bus_message* m = nullptr;
        // Only a created session has anything to close; Close goes to the session's own object
        // path.
        if (!session.empty() &&
            sd_bus_message_new_method_call(bus, &m, kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close") >= 0) {
            call(m, "closing the session");
        }
    }
};

PortalShortcuts::PortalShortcuts(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<PortalShortcuts> PortalShortcuts::open(runtime::MainLoop& loop, WaylandVirtualKeyboard& keyboard,
                                                       std::string& error) {
    auto state = std::make_shared<State>(loop, keyboard);
    // Set before the thread starts, so every task the thread posts can find the state.
    state->self = state;
    int r = sd_bus_open_user(&state->bus);
    if (r < 0) {
        state->bus = nullptr;
        error = std::string("the session bus cannot be reached: ") + std::strerror(-r);
        return nullptr;
    }
    sd_bus_set_method_call_timeout(state->bus, kCallTimeoutMicroseconds);
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    std::uint32_t version = 0;
    // Reading the version property only serves as a probe: any failure means no portal on the bus
    // offers GlobalShortcuts.
    r = sd_bus_get_property_trivial(state->bus, kPortal, kPortalPath, kShortcutsInterface, "version", &busError, 'u', &version);
    if (r < 0) {
        error = "no desktop portal offers global shortcuts (" + errorText(busError, r) + ")";
        sd_bus_error_free(&busError);
        return nullptr;
    }
    state->wake = eventfd(0, EFD_CLOEXEC);
    if (state->wake < 0) {
        error = "no eventfd for the portal thread";
        return nullptr;
    }
    // The thread gets a raw pointer; the destructor wakes it and joins it before state_ is
    // released, when the wake write succeeds.
    state->thread = std::thread([raw = state.get()] { raw->run(); });
    return std::unique_ptr<PortalShortcuts>(new PortalShortcuts(std::move(state)));
}

PortalShortcuts::~PortalShortcuts() {
    const std::uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which ends run's poll. run then closes the session and
    // returns.
    if (write(state_->wake, &one, sizeof one) == sizeof one) {
        state_->thread.join();
    } else {
        state_->thread.detach(); // cannot happen with an eventfd; never block the caller forever
    }
    // This runs on the destroying thread once the bus thread has stopped, because run's wake path
    // posts no release.
    state_->releaseAll();
}

} // namespace quenbry::platform::wayland
