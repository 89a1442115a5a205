// The workspace's fixture section, state section and control commands.
#include "quenbry/platform/sim/SimWorkspace.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quenbry::platform::sim {

namespace {

// Fixture or launch-request data for one application: the RunningApplication fields plus the
// parent pid (1 unless given) and the frontmost flag, which load and handle use but do not keep
// inside RunningApplication.
struct AppEntry {
    RunningApplication info;
    int parentPid = 1;
    bool frontmost = false;
};

// A missing activationPolicy means regular. A string that activationPolicyFromString rejects fails
// at path/activationPolicy and is never defaulted.
ActivationPolicy readPolicy(const Json& object, const std::string& path) {
    const auto text = json::optionalString(object, path, "activationPolicy");
    if (!text) {
        return ActivationPolicy::regular;
    }
    const auto policy = activationPolicyFromString(*text);
    if (!policy) {
        json::fail(json::pointer(path, "activationPolicy"), "expected \"regular\", \"accessory\" or \"prohibited\"");
    }
    return *policy;
}

// What the desktop tells of the application (a Linux desktop, from its
// identity): {"terminal": true, "chromiumBased": true, "electronBased": true}.
ApplicationTraits readTraits(const Json& object, const std::string& path) {
    ApplicationTraits traits;
    // Without a traits object every trait is false. state() writes traits only when they differ
    // from this default, so what state() writes is read back to the same value.
    if (!object.contains("traits")) {
        return traits;
    }
    const std::string at = json::pointer(path, "traits");
    json::expectObject(object["traits"], at);
    json::allowOnly(object["traits"], at, {"terminal", "chromiumBased", "electronBased"});
    traits.terminal = json::optionalBool(object["traits"], at, "terminal").value_or(false);
    traits.chromiumBased = json::optionalBool(object["traits"], at, "chromiumBased").value_or(false);
    traits.electronBased = json::optionalBool(object["traits"], at, "electronBased").value_or(false);
    // electronBased requires chromiumBased, so {"electronBased": true} alone fails, while
    // {"electronBased": true, "chromiumBased": true} passes.
    if (traits.electronBased && !traits.chromiumBased) {
        json::fail(json::pointer(at, "chromiumBased"), "an Electron application is Chromium-based too");
    }
    return traits;
}

Json traitsJson(const ApplicationTraits& traits) {
    return Json{{"terminal", traits.terminal}, {"chromiumBased", traits.chromiumBased}, {"electronBased", traits.electronBased}};
}

// Returns 0 when the key is absent and not required. Callers read 0 as "no pid given": load
// assigns one, and a launch request looks the application up by bundle id instead. An explicit 0
// or a negative value fails, so 0 never comes from the input.
int readPid(const Json& object, const std::string& path, std::string_view key, bool required) {
    const auto pid = json::optionalInt(object, path, key);
    if (!pid) {
        if (required) {
            json::fail(json::pointer(path, key), "missing (expected an integer)");
        }
        return 0;
    }
    if (*pid <= 0) {
        json::fail(json::pointer(path, key), "expected a pid > 0");
    }
    return *pid;
}

// Any member outside the fixed set and `extra` fails as unknown. handle passes op, id and activate
// as `extra`, and load passes none. Missing strings become empty, and parentPid is taken as given,
// without readPid's check.
AppEntry readApp(const Json& value, const std::string& path, std::initializer_list<std::string_view> extra) {
    json::expectObject(value, path);
    for (const auto& item : value.items()) {
        static const std::set<std::string, std::less<>> members = {"bundleId",   "name",      "pid",     "bundlePath",
                                                                   "activationPolicy", "parentPid", "frontmost", "traits"};
        if (members.count(item.key()) == 0 && std::find(extra.begin(), extra.end(), item.key()) == extra.end()) {
            json::fail(json::pointer(path, item.key()), "unknown member");
        }
    }
    AppEntry entry;
    entry.info.bundleIdentifier = json::optionalString(value, path, "bundleId").value_or("");
    entry.info.localizedName = json::optionalString(value, path, "name").value_or("");
    entry.info.bundlePath = json::optionalString(value, path, "bundlePath").value_or("");
    entry.info.pid = readPid(value, path, "pid", false);
    entry.info.activationPolicy = readPolicy(value, path);
    entry.info.traits = readTraits(value, path);
    entry.parentPid = json::optionalInt(value, path, "parentPid").value_or(1);
    entry.frontmost = json::optionalBool(value, path, "frontmost").value_or(false);
    // Rejected here so neither a fixture nor a launch request can mark a prohibited application
    // frontmost.
    if (entry.frontmost && entry.info.activationPolicy == ActivationPolicy::prohibited) {
        json::fail(json::pointer(path, "frontmost"), "an application with the prohibited policy cannot be frontmost");
    }
    return entry;
}

} // namespace

// Everything is parsed and checked before any member changes, so a json::fail leaves the workspace
// as it was. The returned closure applies the section and replaces every application and process
// at once.
std::function<void()> SimWorkspace::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"applications", "processes"});
    std::vector<AppEntry> apps;
    std::map<int, Process> processes;
    std::set<int> used;
    // Applications and processes share one pid space, so a pid given by both fails. Pid 0 is
    // skipped because it marks an application whose pid is still to be assigned.
    auto claim = [&used](int pid, const std::string& at) {
        if (pid != 0 && !used.insert(pid).second) {
            json::fail(at, "pid " + std::to_string(pid) + " is used twice");
        }
    };
    bool haveFrontmost = false;
    if (section.contains("applications")) {
        const std::string at = json::pointer(path, "applications");
        const Json& list = json::expectArray(section["applications"], at);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string itemPath = json::pointer(at, i);
            AppEntry entry = readApp(list[i], itemPath, {});
            claim(entry.info.pid, json::pointer(itemPath, "pid"));
            // std::exchange returns the old flag. The first frontmost entry sees false and sets
            // it, and a second one sees true and fails.
            if (entry.frontmost && std::exchange(haveFrontmost, true)) {
                json::fail(json::pointer(itemPath, "frontmost"), "only one application can be frontmost");
            }
            apps.push_back(std::move(entry));
        }
    }
    if (section.contains("processes")) {
        const std::string at = json::pointer(path, "processes");
        const Json& list = json::expectArray(section["processes"], at);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const std::string itemPath = json::pointer(at, i);
            json::expectObject(list[i], itemPath);
            json::allowOnly(list[i], itemPath, {"pid", "parentPid", "name"});
            const int pid = readPid(list[i], itemPath, "pid", true);
            claim(pid, json::pointer(itemPath, "pid"));
            // Processes are keyed by their required pid. parentPid defaults to 1 and name to
            // empty.
            processes[pid] = Process{json::optionalString(list[i], itemPath, "name").value_or(""),
                                     json::optionalInt(list[i], itemPath, "parentPid").value_or(1)};
        }
    }
    // Pids left out are assigned in fixture order, from 1000 up.
    int next = 1000;
    // Only applications can lack a pid. For example, if explicit pids 1000 and 1001 are taken, two
    // applications without a pid get 1002 and then 1003, in fixture order.
    for (AppEntry& entry : apps) {
        if (entry.info.pid == 0) {
            while (used.count(next) > 0) {
                ++next;
            }
            entry.info.pid = next;
            used.insert(next);
        }
    }
    // Order matters to observers. While the quit notices go out, the old applications are already
    // gone and the new process table is in place. Every new application is installed before any
    // launched notice, and activated follows last, only if a frontmost application was loaded.
    return [this, apps = std::move(apps), processes = std::move(processes)] {
        std::vector<RunningApplication> gone;
        for (const auto& entry : apps_) {
            gone.push_back(entry.second.info);
        }
        apps_.clear();
        activationOrder_.clear();
        frontmost_.reset();
        processes_ = processes;
        for (const RunningApplication& app : gone) {
            notify(AppChange::quit, app);
        }
        for (const AppEntry& entry : apps) {
            apps_[entry.info.pid] = App{entry.info, entry.parentPid};
            if (entry.frontmost) {
                frontmost_ = entry.info.pid;
                // The frontmost application heads the activation order, and the rest follow in
                // fixture order.
                activationOrder_.insert(activationOrder_.begin(), entry.info.pid);
            } else {
                activationOrder_.push_back(entry.info.pid);
            }
        }
        for (const AppEntry& entry : apps) {
            notify(AppChange::launched, entry.info);
        }
        if (frontmost_) {
            notify(AppChange::activated, apps_.at(*frontmost_).info);
        }
    };
}

// Writes the same members that load accepts, including pid, parentPid and frontmost, so the result
// can be loaded back as a fixture section.
Json SimWorkspace::state() const {
    Json apps = Json::array();
    for (const auto& [pid, app] : apps_) {
        Json described = {{"bundleId", app.info.bundleIdentifier},
                          {"name", app.info.localizedName},
                          {"pid", pid},
                          {"bundlePath", app.info.bundlePath},
                          {"activationPolicy", toString(app.info.activationPolicy)},
                          {"parentPid", app.parentPid},
                          {"frontmost", frontmost_ == pid}};
        if (app.info.traits != ApplicationTraits{}) {
            described["traits"] = traitsJson(app.info.traits);
        }
        apps.push_back(std::move(described));
    }
    Json processes = Json::array();
    for (const auto& [pid, process] : processes_) {
        processes.push_back({{"pid", pid}, {"parentPid", process.parentPid}, {"name", process.name}});
    }
    return Json{{"applications", apps}, {"processes", processes}};
}

// A pid, when present, decides the target and bundleId is ignored. Without a pid, bundleId is
// required, and a missing bundleId fails in requireString.
int SimWorkspace::targetPid(const Json& request) const {
    json::allowOnly(request, "", {"op", "id", "pid", "bundleId"});
    if (const auto pid = json::optionalInt(request, "", "pid")) {
        if (apps_.count(*pid) == 0) {
            throw SimError("no running application with pid " + std::to_string(*pid));
        }
        return *pid;
    }
    const std::string bundleId = json::requireString(request, "", "bundleId");
    const auto pid = pidForBundleId(bundleId);
    if (!pid) {
        throw SimError("no running application with bundleId " + bundleId);
    }
    return *pid;
}

// Any op other than activate and quit-app is handled as a launch.
Json SimWorkspace::handle(const std::string& op, const Json& request) {
    if (op == "activate") {
        const int pid = targetPid(request);
        if (!activate(pid)) {
            throw SimError("application " + std::to_string(pid) + " cannot be activated");
        }
        return Json{{"pid", pid}};
    }
    if (op == "quit-app") {
        const int pid = targetPid(request);
        quit(pid);
        return Json{{"pid", pid}};
    }
    // launch
    AppEntry entry = readApp(request, "", {"op", "id", "activate"});
    if (entry.frontmost) {
        throw SimError("/frontmost: use \"activate\" to choose whether the application comes to the front");
    }
    // The launched or already-running application is activated unless the request says "activate":
    // false.
    const bool activateIt = json::optionalBool(request, "", "activate").value_or(true);
    // Only a request without a pid reuses an application that is already running with the same
    // bundle id. That application is activated if asked, and no launch happens. A request with an
    // explicit pid always goes to launch.
    if (entry.info.pid == 0) {
        if (const auto running = pidForBundleId(entry.info.bundleIdentifier)) {
            if (activateIt) {
                activate(*running);
            }
            return Json{{"pid", *running}, {"alreadyRunning", true}};
        }
    }
    const int pid = launch(entry.info, activateIt, entry.parentPid);
    return Json{{"pid", pid}, {"alreadyRunning", false}};
}

} // namespace quenbry::platform::sim
