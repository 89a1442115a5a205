// A build of the addon for its own tests: the eight exports plus a
// `testing` object that loads simulated worlds and watches the lock. The
// module the host loads never contains this.
#include "AddonExports.h"

#include "AddonLock.h"
#include "AddonRuntime.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using quenbry::ax::AddonLock;
using quenbry::ax::AddonRuntime;

// What the lock saw, and a gate that can hold the asynchronous capture once
// it has taken the lock.
struct LockWatch {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events; // "<export>:waiting|acquired|releasing"
    bool holdAsync = false;
    bool asyncHeld = false;

    void record(std::string_view who, const char* what) {
        std::unique_lock<std::mutex> guard(mutex);
        events.push_back(std::string(who) + ":" + what);
        if (who == "getScreenContextAsync" && std::string_view(what) == "acquired" && holdAsync) {
            asyncHeld = true;
            changed.notify_all();
            changed.wait(guard, [this] { return !holdAsync; });
            asyncHeld = false;
        }
        changed.notify_all();
    }
};

LockWatch& watch() {
    static auto* instance = new LockWatch;
    return *instance;
}

void installHooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        AddonLock::setHooks({[](std::string_view who) { watch().record(who, "waiting"); },
                             [](std::string_view who) { watch().record(who, "acquired"); },
                             [](std::string_view who) { watch().record(who, "releasing"); }});
    });
}

// loadSimulatedWorld(fixturePath, {manualClock, stateOut}): replaces the
// desktop with a simulated one loaded from the fixture file, on the manual
// clock when asked (time then moves only through the addon's waits and
// advanceClock); `stateOut` receives the final state when node ends.
Napi::Value LoadSimulatedWorld(const Napi::CallbackInfo& info) {
    if (info.Length() < 1 || !info[0].IsString()) {
        throw Napi::TypeError::New(info.Env(), "Expected fixture path");
    }
    const std::string fixture = info[0].As<Napi::String>().Utf8Value();
    bool manualClock = false;
    std::map<std::string, std::string> variables{{"QUENBRY_PLATFORM", "sim"}, {"QUENBRY_SIM_DESKTOP", fixture}};
    if (info.Length() > 1 && info[1].IsObject()) {
        const Napi::Object options = info[1].As<Napi::Object>();
        const Napi::Value manual = options.Get("manualClock");
        manualClock = manual.IsBoolean() && manual.As<Napi::Boolean>().Value();
        if (const Napi::Value out = options.Get("stateOut"); out.IsString()) {
            variables.emplace("QUENBRY_SIM_DESKTOP_OUT", out.As<Napi::String>().Utf8Value());
        }
    }
    std::string error;
    bool loaded = false;
    {
        AddonLock::Guard guard("loadSimulatedWorld");
        loaded = AddonRuntime::instance().rebuild(
            [&variables](const std::string& name) -> std::optional<std::string> {
                auto it = variables.find(name);
                return it != variables.end() ? std::optional<std::string>(it->second) : std::nullopt;
            },
            manualClock, error);
    }
    AddonRuntime::instance().dropRetired();
    if (!loaded) {
        throw Napi::Error::New(info.Env(), error);
    }
    return info.Env().Undefined();
}

Napi::Value ParseJson(Napi::Env env, const std::string& text) {
    const Napi::Object json = env.Global().Get("JSON").As<Napi::Object>();
    return json.Get("parse").As<Napi::Function>().Call(json, {Napi::String::New(env, text)});
}

// advanceClock(ms): moves the manual clock on, running due world events and
// delayed pasteboard restores.
Napi::Value AdvanceClock(const Napi::CallbackInfo& info) {
    if (info.Length() < 1 || !info[0].IsNumber()) {
        throw Napi::TypeError::New(info.Env(), "Expected milliseconds");
    }
    const double ms = info[0].As<Napi::Number>().DoubleValue();
    bool advanced = false;
    {
        AddonLock::Guard guard("advanceClock");
        advanced = AddonRuntime::instance().advanceClock(ms / 1000.0);
    }
    if (!advanced) {
        throw Napi::Error::New(info.Env(), "the world was not loaded on the manual clock");
    }
    return info.Env().Undefined();
}

// worldState(): the simulated desktop's state (docs/sim-desktop.md).
Napi::Value WorldState(const Napi::CallbackInfo& info) {
    std::optional<std::string> state;
    {
        AddonLock::Guard guard("worldState");
        state = AddonRuntime::instance().simulatedState();
    }
    if (!state) {
        throw Napi::Error::New(info.Env(), "no simulated desktop");
    }
    return ParseJson(info.Env(), *state);
}

// control(request): one control request ({"op": ...}) and its reply.
Napi::Value Control(const Napi::CallbackInfo& info) {
    const Napi::Object json = info.Env().Global().Get("JSON").As<Napi::Object>();
    const std::string line = json.Get("stringify").As<Napi::Function>().Call(json, {info[0]}).As<Napi::String>().Utf8Value();
    std::optional<std::string> reply;
    {
        AddonLock::Guard guard("control");
        reply = AddonRuntime::instance().simulatedControl(line);
    }
    if (!reply) {
        throw Napi::Error::New(info.Env(), "no simulated desktop");
    }
    return ParseJson(info.Env(), *reply);
}

// holdNextAsyncCapture(): the next asynchronous capture stops right after
// taking the lock until releaseAsyncCapture().
Napi::Value HoldNextAsyncCapture(const Napi::CallbackInfo& info) {
    installHooks();
    std::lock_guard<std::mutex> guard(watch().mutex);
    watch().holdAsync = true;
    return info.Env().Undefined();
}

Napi::Value ReleaseAsyncCapture(const Napi::CallbackInfo& info) {
    std::lock_guard<std::mutex> guard(watch().mutex);
    watch().holdAsync = false;
    watch().changed.notify_all();
    return info.Env().Undefined();
}

// waitForLockEvent(event): blocks until the lock has seen `event`.
Napi::Value WaitForLockEvent(const Napi::CallbackInfo& info) {
    const std::string event = info[0].As<Napi::String>().Utf8Value();
    std::unique_lock<std::mutex> guard(watch().mutex);
    watch().changed.wait(guard, [&event] {
        const auto& events = watch().events;
        return std::find(events.begin(), events.end(), event) != events.end();
    });
    return info.Env().Undefined();
}

// lockEvents(): what the lock saw, in order; clears the record.
Napi::Value LockEvents(const Napi::CallbackInfo& info) {
    installHooks();
    std::lock_guard<std::mutex> guard(watch().mutex);
    Napi::Array array = Napi::Array::New(info.Env(), watch().events.size());
    for (std::size_t i = 0; i < watch().events.size(); ++i) {
        array.Set(static_cast<std::uint32_t>(i), watch().events[i]);
    }
    watch().events.clear();
    return array;
}

} // namespace

NAPI_MODULE_INIT() {
    try {
        Napi::Env napiEnv(env);
        Napi::Object object(env, exports);
        quenbry::ax::defineAddonExports(napiEnv, object);
        Napi::Object testing = Napi::Object::New(napiEnv);
        testing.Set("loadSimulatedWorld", Napi::Function::New(napiEnv, LoadSimulatedWorld));
        testing.Set("advanceClock", Napi::Function::New(napiEnv, AdvanceClock));
        testing.Set("worldState", Napi::Function::New(napiEnv, WorldState));
        testing.Set("control", Napi::Function::New(napiEnv, Control));
        testing.Set("holdNextAsyncCapture", Napi::Function::New(napiEnv, HoldNextAsyncCapture));
        testing.Set("releaseAsyncCapture", Napi::Function::New(napiEnv, ReleaseAsyncCapture));
        testing.Set("waitForLockEvent", Napi::Function::New(napiEnv, WaitForLockEvent));
        testing.Set("lockEvents", Napi::Function::New(napiEnv, LockEvents));
        object.Set("testing", testing);
    } catch (const Napi::Error& error) {
        error.ThrowAsJavaScriptException();
        return nullptr;
    }
    return exports;
}
