#include "quenbry/platform/wayland/SwayWorkspace.h"

#include "quenbry/platform/common/ActivationObservers.h"
#include "quenbry/platform/common/ApplicationIdentities.h"
#include "quenbry/platform/linux/ProcFs.h"
#include "quenbry/platform/wayland/SwayIpc.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <map>

namespace quenbry::platform::wayland {

namespace {

constexpr std::uint32_t kGetTree = 4;
constexpr std::chrono::milliseconds kReplyTimeout{2000};
// Bounds the walk, so a malformed reply cannot recurse without end.
constexpr int kDepthLimit = 64;

std::string stringAt(const nlohmann::json& object, const char* key) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A window of the tree: a node with a pid and an app id (native) or window
// properties (Xwayland).
std::optional<RunningApplication> windowOf(const nlohmann::json& node) {
    const auto pid = node.find("pid");
    if (pid == node.end() || !pid->is_number_integer() || pid->get<std::int64_t>() <= 0 ||
        pid->get<std::int64_t>() > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    const std::string appId = stringAt(node, "app_id");
    const auto properties = node.find("window_properties");
    const bool isX11 = properties != node.end() && properties->is_object();
    if (appId.empty() && !isX11) {
        return std::nullopt;
    }
    RunningApplication app;
    app.pid = static_cast<int>(pid->get<std::int64_t>());
    std::vector<std::string> names;
    if (!appId.empty()) {
        names.push_back(appId);
    }
    if (isX11) {
        for (const char* key : {"class", "instance"}) {
            if (std::string name = stringAt(*properties, key); !name.empty()) {
                names.push_back(std::move(name));
            }
        }
    }
    app.bundleIdentifier = names.empty() ? std::string() : names.front();
    app.localizedName = app.bundleIdentifier;
    app.traits = common::applicationTraits(names, "");
    return app;
}

} // namespace

SwayWorkspace::Windows SwayWorkspace::windowsOfTree(std::string_view reply) {
    Windows windows;
    const auto tree = nlohmann::json::parse(reply, nullptr, false);
    if (!tree.is_object()) {
        return windows;
    }
    std::function<void(const nlohmann::json&, int)> visit = [&](const nlohmann::json& node, int depth) {
        if (!node.is_object() || depth > kDepthLimit) {
            return;
        }
        if (auto window = windowOf(node)) {
            const auto focused = node.find("focused");
            if (focused != node.end() && focused->is_boolean() && focused->get<bool>()) {
                windows.focused = *window;
            }
            windows.all.push_back(std::move(*window));
        }
        for (const char* children : {"nodes", "floating_nodes"}) {
            const auto list = node.find(children);
            if (list != node.end() && list->is_array()) {
                for (const auto& child : *list) {
                    visit(child, depth + 1);
                }
            }
        }
    };
    visit(tree, 0);
    return windows;
}

struct SwayWorkspace::State {
    State(runtime::MainLoop& l, std::string path) : loop(l), socketPath(std::move(path)) {}

    runtime::MainLoop& loop;
    std::string socketPath;
    std::unique_ptr<SwayIpc> ipc;
    std::map<ObserverId, ActivationObserver> observers;
    ObserverId nextObserver = 1;
    runtime::WorkItemHandle poll;
    std::optional<int> lastFrontPid;

    // A request on the connection, connecting again once when it was lost.
    std::optional<std::string> request(std::uint32_t type, std::string_view payload) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string error;
            if (!ipc) {
                ipc = SwayIpc::connect(socketPath, error);
                if (!ipc) {
                    return std::nullopt;
                }
            }
            if (auto reply = ipc->request(type, payload, kReplyTimeout, error)) {
                return reply;
            }
            ipc.reset();
        }
        return std::nullopt;
    }

    Windows windows() {
        const auto reply = request(kGetTree, "");
        Windows found = reply ? windowsOfTree(*reply) : Windows{};
        auto complete = [](RunningApplication& app) {
            app.bundlePath = linuxos::executablePath(app.pid);
            const ApplicationTraits byExecutable = common::applicationTraits({}, app.bundlePath);
            app.traits.terminal = app.traits.terminal || byExecutable.terminal;
            app.traits.chromiumBased = app.traits.chromiumBased || byExecutable.chromiumBased;
            app.traits.electronBased = app.traits.electronBased || byExecutable.electronBased;
        };
        for (auto& app : found.all) {
            complete(app);
        }
        if (found.focused) {
            complete(*found.focused);
        }
        return found;
    }

    void check() {
        const auto front = windows().focused;
        const bool changed = front && front->pid != lastFrontPid;
        lastFrontPid = front ? std::optional<int>(front->pid) : std::nullopt;
        if (changed) {
            common::notifyActivationObservers(observers, *front);
        }
    }
};

std::unique_ptr<SwayWorkspace> SwayWorkspace::open(runtime::MainLoop& loop, const std::string& socketPath, std::string& error) {
    auto state = std::make_shared<State>(loop, socketPath);
    state->ipc = SwayIpc::connect(socketPath, error);
    if (!state->ipc) {
        return nullptr;
    }
    return std::unique_ptr<SwayWorkspace>(new SwayWorkspace(std::move(state)));
}

SwayWorkspace::SwayWorkspace(std::shared_ptr<State> state) : state_(std::move(state)) {}

SwayWorkspace::~SwayWorkspace() {
    if (state_->poll) {
        state_->poll->cancel();
    }
}

std::optional<RunningApplication> SwayWorkspace::frontmostApplication() const { return state_->windows().focused; }

std::vector<RunningApplication> SwayWorkspace::runningApplications() const {
    std::map<int, RunningApplication> byPid;
    for (auto& app : state_->windows().all) {
        byPid.emplace(app.pid, std::move(app)); // an application's first window names it
    }
    std::vector<RunningApplication> apps;
    for (auto& [pid, app] : byPid) {
        apps.push_back(std::move(app));
    }
    return apps;
}

std::optional<RunningApplication> SwayWorkspace::applicationWithPid(int pid) const {
    for (auto& app : state_->windows().all) {
        if (app.pid == pid) {
            return std::move(app);
        }
    }
    return std::nullopt;
}

bool SwayWorkspace::activate(int pid) {
    if (pid <= 0 || !applicationWithPid(pid)) {
        return false;
    }
    const auto reply = state_->request(SwayIpc::kRunCommand, "[pid=" + std::to_string(pid) + "] focus");
    const auto results = reply ? nlohmann::json::parse(*reply, nullptr, false) : nlohmann::json();
    return results.is_array() && !results.empty() && results[0].is_object() && results[0].value("success", false);
}

std::optional<int> SwayWorkspace::parentProcessId(int pid) const { return linuxos::parentPidFromProc(pid); }

Workspace::ObserverId SwayWorkspace::addActivationObserver(ActivationObserver observer) {
    const ObserverId id = state_->nextObserver++;
    state_->observers.emplace(id, std::move(observer));
    if (!state_->poll) {
        const auto front = state_->windows().focused;
        state_->lastFrontPid = front ? std::optional<int>(front->pid) : std::nullopt;
        state_->poll = state_->loop.every(runtime::Seconds(kPollSeconds), [weak = std::weak_ptr<State>(state_)] {
            if (auto self = weak.lock()) {
                self->check();
            }
        });
    }
    return id;
}

void SwayWorkspace::removeActivationObserver(ObserverId id) {
    state_->observers.erase(id);
    if (state_->observers.empty() && state_->poll) {
        state_->poll->cancel();
        state_->poll.reset();
    }
}

} // namespace quenbry::platform::wayland
