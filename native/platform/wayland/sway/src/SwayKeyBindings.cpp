#include "quenbry/platform/wayland/SwayKeyBindings.h"

#include "quenbry/platform/common/KeyNames.h"
#include "quenbry/platform/wayland/SwayIpc.h"
#include "quenbry/runtime/WorkItem.h"

#include <X11/keysym.h>
#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

namespace quenbry::platform::wayland {

namespace {

constexpr std::chrono::milliseconds kReplyTimeout{2000};

// A bound key: the name its commands carry, how sway names the key in a
// binding, and its keysym (which gives the virtual key code).
struct BoundKey {
    std::string_view name;
    std::string_view binding;
    common::Keysym keysym;
};

// The modifier keys a push-to-talk setting can name and F13 to F19. Common
// layouts give the keys labelled F13 to F19 (evdev codes 183 to 189)
// launcher keysyms, so they are bound by keycode as well as by keysym.
constexpr std::array<BoundKey, 23> kKeys = {{
    {"Shift_L", "bindsym Shift_L", XK_Shift_L},
    {"Shift_R", "bindsym Shift_R", XK_Shift_R},
    {"Control_L", "bindsym Control_L", XK_Control_L},
    {"Control_R", "bindsym Control_R", XK_Control_R},
    {"Alt_L", "bindsym Alt_L", XK_Alt_L},
    {"Alt_R", "bindsym Alt_R", XK_Alt_R},
    {"ISO_Level3_Shift", "bindsym ISO_Level3_Shift", XK_ISO_Level3_Shift},
    {"Super_L", "bindsym Super_L", XK_Super_L},
    {"Super_R", "bindsym Super_R", XK_Super_R},
    {"F13", "bindsym F13", XK_F13},
    {"F14", "bindsym F14", XK_F14},
    {"F15", "bindsym F15", XK_F15},
    {"F16", "bindsym F16", XK_F16},
    {"F17", "bindsym F17", XK_F17},
    {"F18", "bindsym F18", XK_F18},
    {"F19", "bindsym F19", XK_F19},
    {"F13", "bindcode 191", XK_F13},
    {"F14", "bindcode 192", XK_F14},
    {"F15", "bindcode 193", XK_F15},
    {"F16", "bindcode 194", XK_F16},
    {"F17", "bindcode 195", XK_F17},
    {"F18", "bindcode 196", XK_F18},
    {"F19", "bindcode 197", XK_F19},
}};

// The string under `key` of a JSON object, or "" when there is none.
std::string stringAt(const nlohmann::json& object, const char* key) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void logUnavailable(const std::string& why) {
    std::fprintf(stderr, "[Keyboard] push-to-talk and hotkeys are not available on this compositor: %s\n", why.c_str());
}

} // namespace

struct SwayKeyBindings::State {
    State(runtime::MainLoop& l, WaylandVirtualKeyboard& k) : loop(l), keyboard(k) {}
    ~State() {
        if (wake >= 0) {
            close(wake);
        }
    }

    runtime::MainLoop& loop;
    WaylandVirtualKeyboard& keyboard;
    std::unique_ptr<SwayIpc> commands; // main thread
    std::unique_ptr<SwayIpc> events;   // the reader thread, once it runs
    int wake = -1;                     // tells the reader to stop
    std::thread reader;

    static std::string commandOf(const BoundKey& key, bool release) {
        std::string command(key.binding);
        command.insert(command.find(' '), release ? " --release" : " --no-repeat");
        command += " nop ";
        command += kMarker;
        command += ' ';
        command += key.name;
        command += release ? " up" : " down";
        return command;
    }

    static std::string unbindOf(const BoundKey& key, bool release) {
        std::string command(key.binding);
        command.insert(0, "un");
        if (release) {
            command.insert(command.find(' '), " --release");
        }
        return command;
    }

    // Bindings of an earlier run (or of a reload's config) go first: a
    // missing one only makes its unbind fail.
    bool bindAll(std::string& error) {
        unbindAll();
        for (const BoundKey& key : kKeys) {
            for (const bool release : {false, true}) {
                if (!commands->runCommands(commandOf(key, release), kReplyTimeout, error)) {
                    error = "sway refused \"" + commandOf(key, release) + "\": " + error;
                    return false;
                }
            }
        }
        return true;
    }

    void unbindAll() {
        std::string ignored;
        for (const BoundKey& key : kKeys) {
            for (const bool release : {false, true}) {
                if (!commands->runCommands(unbindOf(key, release), kReplyTimeout, ignored) &&
                    ignored.find("Could not find") == std::string::npos) {
                    return; // sway is gone or stuck: the rest would wait as long
                }
            }
        }
    }

    void observe(std::uint16_t keyCode, bool isDown) {
        const auto now = loop.clock().now();
        if (isDown && keyboard.isKeyDown(keyCode)) {
            // sway reports no release of a key during whose hold another key
            // was pressed: a new press shows that it was released.
            keyboard.observeKey(keyCode, false, now);
        }
        keyboard.observeKey(keyCode, isDown, now);
    }

    void releaseAll() { keyboard.releaseObservedKeys(loop.clock().now()); }

    void rebind() {
        std::string error;
        if (!bindAll(error)) {
            std::fprintf(stderr, "[Keyboard] cannot bind the push-to-talk and hotkey keys again after sway's reload: %s\n",
                         error.c_str());
        }
    }

    // Reader thread: one message from the subscription.
    void handle(const SwayIpc::Message& message, const std::weak_ptr<State>& weak) {
        const auto body = nlohmann::json::parse(message.payload, nullptr, false);
        if (message.type == SwayIpc::kWorkspaceEvent) {
            if (stringAt(body, "change") == "reload") {
                loop.post(runtime::weakTask(weak, [](State& s) { s.rebind(); }));
            }
            return;
        }
        if (message.type != SwayIpc::kBindingEvent || !body.is_object() || !body.contains("binding")) {
            return;
        }
        // "nop quenbry-keys Alt_R down"
        std::istringstream words(stringAt(body["binding"], "command"));
        std::string nop;
        std::string marker;
        std::string name;
        std::string state;
        std::string extra;
        if (!(words >> nop >> marker >> name >> state) || (words >> extra) || nop != "nop" || marker != kMarker ||
            (state != "down" && state != "up")) {
            return;
        }
        for (const BoundKey& key : kKeys) {
            if (key.name == name) {
                const std::uint16_t keyCode = common::keyCodeForKeysym(key.keysym);
                loop.post(runtime::weakTask(weak, [keyCode, isDown = state == "down"](State& s) { s.observe(keyCode, isDown); }));
                return;
            }
        }
    }

    void read(std::weak_ptr<State> weak) {
        while (true) {
            pollfd fds[2] = {{events->fd(), POLLIN, 0}, {wake, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (fds[1].revents != 0) {
                return; // stopping
            }
            std::string error;
            const auto message = events->read(kReplyTimeout, error);
            if (!message) {
                std::fprintf(stderr, "[Keyboard] lost sway's IPC connection (%s): push-to-talk and hotkeys stop\n",
                             error.c_str());
                break;
            }
            handle(*message, weak);
        }
        loop.post(runtime::weakTask(weak, [](State& s) { s.releaseAll(); }));
    }
};

SwayKeyBindings::SwayKeyBindings(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::unique_ptr<SwayKeyBindings> SwayKeyBindings::open(runtime::MainLoop& loop, WaylandVirtualKeyboard& keyboard,
                                                       const std::string& socketPath) {
    std::string path = socketPath;
    if (path.empty()) {
        const char* fromEnvironment = std::getenv("SWAYSOCK");
        if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
            logUnavailable("SWAYSOCK is not set (only sway reports key presses to a background client)");
            return nullptr;
        }
        path = fromEnvironment;
    }
    auto state = std::make_shared<State>(loop, keyboard);
    std::string error;
    state->commands = SwayIpc::connect(path, error);
    state->events = state->commands ? SwayIpc::connect(path, error) : nullptr;
    if (!state->events) {
        logUnavailable(error);
        return nullptr;
    }
    if (!state->events->subscribe(R"(["binding","workspace"])", kReplyTimeout, error)) {
        logUnavailable(error);
        return nullptr;
    }
    if (!state->bindAll(error)) {
        state->unbindAll();
        logUnavailable(error);
        return nullptr;
    }
    state->wake = eventfd(0, EFD_CLOEXEC);
    if (state->wake < 0) {
        state->unbindAll();
        logUnavailable("no eventfd for the reader thread");
        return nullptr;
    }
    state->reader = std::thread([raw = state.get(), weak = std::weak_ptr<State>(state)] { raw->read(weak); });
    return std::unique_ptr<SwayKeyBindings>(new SwayKeyBindings(std::move(state)));
}

SwayKeyBindings::~SwayKeyBindings() {
    const std::uint64_t one = 1;
    if (write(state_->wake, &one, sizeof one) != sizeof one) {
        std::fprintf(stderr, "[Keyboard] cannot stop the sway reader thread\n");
    }
    state_->reader.join();
    state_->releaseAll();
    state_->unbindAll();
}

} // namespace quenbry::platform::wayland
