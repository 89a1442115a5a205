/*
 * Keeps a set of named simulation facilities, starting with a workspace and a simulated file tree,
 * routes JSON commands to them by their "op", loads fixtures section by section and runs timed
 * tasks against a clock it attaches to. A request line passes through handleLine, which checks
 * nesting and parses it, then handle, which wraps run's result with "ok" or "error" and echoes
 * "id". Fixture timelines become tasks queued by after and run by runDue in order of due time,
 * then scheduling sequence. While a task runs, depth_ makes runDue return at once and nextDue
 * report nothing.
 */
#include "quenbry/platform/sim/SimDesktop.h"

#include "quenbry/platform/sim/SimFileSystem.h"
#include "quenbry/platform/sim/SimWorkspace.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quenbry::platform::sim {

namespace {
// Reserved: registerFacility refuses it as a facility name, and loadFixture treats it as its own
// section, which it installs after every facility section.
constexpr std::string_view kTimeline = "timeline";
// "state" and "ping" are answered by run itself, so registerFacility refuses them as facility
// commands.
constexpr std::string_view kStateOp = "state";
constexpr std::string_view kPingOp = "ping";
} // namespace

SimDesktop::SimDesktop(runtime::MainLoop& loop, const FileSystem* realFiles)
    : loop_(loop) {
    workspace_ = &add(std::make_unique<SimWorkspace>(loop));
    files_ = &add(std::make_unique<SimFileSystem>(realFiles));
    // Attached once the facilities exist; the destructor detaches before any of them is torn down.
    clock().attach(this);
}

SimDesktop::~SimDesktop() {
    clock().detach(this);
    // Facilities go in reverse registration order: each may still reach
    // those it depends on while it goes.
    byName_.clear();
    byCommand_.clear();
    // Popping from the back destroys the most recently registered facility first.
    while (!facilities_.empty()) {
        facilities_.pop_back();
    }
}

// Every check runs before anything is stored, so a throw leaves the desktop unchanged.
// Dependencies must already be registered, which makes facilities_ order a valid install order for
// loadFixture. The returned reference stays owned by facilities_.
SimFacility& SimDesktop::registerFacility(std::unique_ptr<SimFacility> facility) {
    const std::string name = facility->name();
    if (name == kTimeline || byName_.count(name) > 0) {
        throw std::logic_error("sim facility name already taken: " + name);
    }
    for (const std::string& dependency : facility->dependencies()) {
        if (byName_.count(dependency) == 0) {
            throw std::logic_error("sim facility " + name + " needs " + dependency + ", which is not registered");
        }
    }
    // Taken once, so the list that is checked is the same list that is indexed.
    const std::vector<std::string> commands = facility->commands();
    for (const std::string& op : commands) {
        if (op == kStateOp || op == kPingOp || byCommand_.count(op) > 0) {
            throw std::logic_error("sim command already taken: " + op);
        }
    }
    // Taken before the move, because facility is empty afterwards.
    SimFacility* raw = facility.get();
    facilities_.push_back(std::move(facility));
    byName_.emplace(name, raw);
    for (const std::string& op : commands) {
        byCommand_.emplace(op, raw);
    }
    return *raw;
}

SimFacility* SimDesktop::facility(std::string_view name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

// Validation runs in passes: the root must be an object, the whole value must pass nestsTooDeep,
// and every key must be "timeline" or a registered name. For example, {"nope": {}} fails as
// "/nope: unknown section (known: timeline, ...)". Each load returns an install step instead of
// applying it, so a section that throws does so before any step runs.
void SimDesktop::loadFixture(const Json& fixture) {
    json::expectObject(fixture, "");
    if (nestsTooDeep(fixture)) {
        json::fail("", "nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
    }
    for (const auto& section : fixture.items()) {
        if (section.key() != kTimeline && facility(section.key()) == nullptr) {
            std::string known(kTimeline);
            for (const auto& f : facilities_) {
                known += ", " + f->name();
            }
            json::fail(json::pointer("", section.key()), "unknown section (known: " + known + ")");
        }
    }
    // Check every section, then install them in registration order, so a
    // facility installs after those it depends on; the timeline comes last.
    std::vector<std::function<void()>> installs;
    for (const auto& f : facilities_) {
        if (auto section = fixture.find(f->name()); section != fixture.end()) {
            installs.push_back(f->load(*section, json::pointer("", f->name())));
        }
    }
    if (auto section = fixture.find(kTimeline); section != fixture.end()) {
        installs.push_back(loadTimeline(*section, json::pointer("", kTimeline)));
    }
    for (auto& install : installs) {
        install();
    }
}

// Each event must be an object with "at" in [0, kMaxDelaySeconds] and an "op" that run can
// dispatch. Other fields are checked only when the event fires, and a failure then is printed to
// stderr, not thrown. Times count from when the install step runs, not from the previous event:
// [{"at": 2, "op": "ping"}] sends {"op": "ping"} two seconds after install.
std::function<void()> SimDesktop::loadTimeline(const Json& section, const std::string& path) {
    json::expectArray(section, path);
    std::vector<std::pair<double, Json>> events;
    for (std::size_t i = 0; i < section.size(); ++i) {
        const std::string at = json::pointer(path, i);
        const Json& event = json::expectObject(section[i], at);
        const std::optional<double> seconds = json::optionalNumber(event, at, "at");
        // Written as !(x >= 0), so a NaN is rejected as well as negatives.
        if (!seconds || !(*seconds >= 0)) {
            json::fail(json::pointer(at, "at"), "expected a number of seconds >= 0");
        }
        if (*seconds > kMaxDelaySeconds) {
            json::fail(json::pointer(at, "at"), "more than 1000000 seconds");
        }
        const std::string op = json::requireString(event, at, "op");
        if (op != kStateOp && op != kPingOp && byCommand_.count(op) == 0) {
            json::fail(json::pointer(at, "op"), "unknown op: " + op);
        }
        // "at" is dropped so that handlers checking allowed members never see it.
        Json command = event;
        command.erase("at");
        events.emplace_back(*seconds, std::move(command));
    }
    return [this, events = std::move(events)] {
        for (const auto& [seconds, command] : events) {
            after(runtime::Seconds(seconds), [this, command] {
                Json reply = handle(command);
                // A reply with no "ok" member counts as a failure.
                if (!reply.value("ok", false)) {
                    std::fprintf(stderr, "[SimDesktop] timeline %s failed: %s\n", command.value("op", "").c_str(),
                                 reply.value("error", "").c_str());
                }
            });
        }
    };
}

// Builds one member per registered facility name; the timeline has no state.
Json SimDesktop::state() const {
    Json state = Json::object();
    for (const auto& [name, f] : byName_) {
        state[name] = f->state();
    }
    return state;
}

// Throws on a missing or unknown op. A non-object result from a facility becomes {}, so handle can
// always add "ok" to it.
Json SimDesktop::run(const Json& request) {
    const std::string op = json::requireString(request, "", "op");
    if (op == kPingOp) {
        return Json{{"pong", true}};
    }
    if (op == kStateOp) {
        return Json{{"state", state()}};
    }
    auto it = byCommand_.find(op);
    if (it == byCommand_.end()) {
        throw SimError("unknown op: " + op);
    }
    Json fields = it->second->handle(op, request);
    return fields.is_object() ? fields : Json::object();
}

// Turns any std::exception into {"ok": false, "error": message}, so it does not throw those. For
// example, {"op": "ping", "id": 7} gives {"pong": true, "ok": true, "id": 7}. The "id" is copied
// back whatever its JSON type, on success and on failure.
Json SimDesktop::handle(const Json& request) {
    Json reply;
    try {
        // Checked first, so a non-object gets this message instead of one about a missing "op".
        if (!request.is_object()) {
            throw SimError("a request must be a JSON object");
        }
        reply = run(request);
        reply["ok"] = true;
    } catch (const std::exception& e) {
        reply = Json{{"ok", false}, {"error", e.what()}};
    }
    if (request.is_object() && request.contains("id")) {
        reply["id"] = request["id"];
    }
    return reply;
}

// The raw text is scanned for nesting before the parser sees it. Parsing has exceptions turned
// off, so bad input comes back as a discarded value. The reply is dumped on one line, and the
// replace handler substitutes invalid UTF-8 in strings instead of throwing.
std::string SimDesktop::handleLine(std::string_view line) {
    Json reply;
    if (const auto at = excessNesting(line)) {
        reply = Json{{"ok", false},
                     {"error", "nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels at byte " + std::to_string(*at)}};
        return reply.dump();
    }
    Json request = Json::parse(line.begin(), line.end(), nullptr, false);
    if (request.is_discarded()) {
        reply = Json{{"ok", false}, {"error", "invalid JSON"}};
    } else {
        reply = handle(request);
    }
    return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Negative delays are clamped to zero. A delay above kMaxDelaySeconds, or a NaN, which also fails
// the <= test, returns a handle that is never queued. Otherwise the task is queued with its due
// time and a sequence number, and the returned item is what cancels it.
runtime::WorkItemHandle SimDesktop::after(runtime::Seconds delay, runtime::Task task) {
    delay = std::max(delay, runtime::Seconds(0));
    auto item = std::make_shared<runtime::WorkItem>();
    if (!(delay.count() <= kMaxDelaySeconds)) {
        // Beyond the clock's range (1e300 would wrap round to now): never.
        return item;
    }
    // The increasing sequence breaks ties, so tasks with the same due time run in the order they
    // were scheduled.
    timed_.push_back(Timed{clock().now() + runtime::toSteady(delay), ++sequence_, std::move(task), item});
    if (clock().passesOnItsOwn()) {
        // While the main thread is idle, the main loop wakes up for the event;
        // while it sleeps on the clock, the clock runs it.
        loop_.after(delay, [weak = std::weak_ptr<SimDesktop*>(self_)] {
            if (auto self = weak.lock()) {
                (*self)->runDue((*self)->clock().now());
            }
        });
    }
    return item;
}

// Scans linearly for the earliest uncancelled due time. It gives nullopt when nothing is queued.
std::optional<runtime::TimePoint> SimDesktop::nextDue() const {
    if (depth_ > 0) {
        return std::nullopt; // a world event is sleeping on the clock
    }
    std::optional<runtime::TimePoint> best;
    for (const Timed& t : timed_) {
        if (!t.item->isCancelled() && (!best || t.due < *best)) {
            best = t.due;
        }
    }
    return best;
}

// Each pass purges cancelled tasks and takes the earliest by (due, sequence); the loop stops at
// the first one not yet due. Given B (due 1, seq 2) and A (due 1, seq 3) with now = 1, B runs,
// then A. The task is moved out and erased before it runs, so it may schedule or cancel others.
// The loop rescans after each task to pick up those changes.
void SimDesktop::runDue(runtime::TimePoint now) {
    if (depth_ > 0) {
        return;
    }
    for (;;) {
        std::erase_if(timed_, [](const Timed& t) { return t.item->isCancelled(); });
        auto earliest = std::min_element(timed_.begin(), timed_.end(), [](const Timed& a, const Timed& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (earliest == timed_.end() || earliest->due > now) {
            return;
        }
        Timed next = std::move(*earliest);
        timed_.erase(earliest);
        // While this is raised, a nested runDue returns at once, so tasks never run inside one
        // another.
        ++depth_;
        next.task();
        --depth_;
    }
}

} // namespace quenbry::platform::sim
