// The addon's exports: argument checks, the lock, and the result objects.
#include "AddonExports.h"

#include "AddonLock.h"
#include "AddonRuntime.h"
#include "AxDebugLog.h"
#include "ScreenContextObject.h"

#include <exception>
#include <string>

namespace quenbry::ax {

namespace {

bool isObjectLike(const Napi::Value& value) { return value.IsObject() || value.IsFunction(); }

[[noreturn]] void throwTypeError(Napi::Env env, const char* message) { throw Napi::TypeError::New(env, message); }

// The work behind these exports (insertion, range replacement, selection
// copy and the text window) is not built yet; they check their arguments
// and then say so rather than pretend to succeed.
[[noreturn]] void throwNotImplemented(Napi::Env env, const char* name) {
    throw Napi::Error::New(env, std::string("quenbry_ax: ") + name + "() is not implemented in this build");
}

// A range object's location and length as 64-bit integers; a missing range
// or a value that is not a number throws Node-API's error for it.
void readRange(const Napi::Object& payload) {
    const Napi::Object range = payload.Get("range").As<Napi::Object>();
    range.Get("location").As<Napi::Number>().Int64Value();
    range.Get("length").As<Napi::Number>().Int64Value();
}

// "AXValue"-style optional string key: read only when present and a string.
std::optional<std::string> optionalString(const Napi::Object& payload, const char* key) {
    if (!payload.Has(key)) {
        return std::nullopt;
    }
    const Napi::Value value = payload.Get(key);
    return value.IsString() ? std::optional<std::string>(value.As<Napi::String>().Utf8Value()) : std::nullopt;
}

bool booleanArgument(const Napi::CallbackInfo& info, std::size_t index) {
    return info.Length() > index && info[index].IsBoolean() && info[index].As<Napi::Boolean>().Value();
}

Napi::Value HasAccessibilityPermission(const Napi::CallbackInfo& info) {
    return Napi::Boolean::New(info.Env(), AddonRuntime::instance().isProcessTrusted());
}

Napi::Value InsertText(const Napi::CallbackInfo& info) {
    const bool resetFormatting = booleanArgument(info, 2);
    axLog("== insertText() called from JS (resetFormatting=%d) ==", resetFormatting ? 1 : 0);
    if (info.Length() < 1 || !info[0].IsString()) {
        throwTypeError(info.Env(), "Expected text");
    }
    throwNotImplemented(info.Env(), "insertText");
}

Napi::Value ReplaceTextInRange(const Napi::CallbackInfo& info) {
    if (info.Length() < 1 || !isObjectLike(info[0])) {
        throwTypeError(info.Env(), "Expected replace payload");
    }
    const Napi::Object payload = info[0].As<Napi::Object>();
    readRange(payload);
    optionalString(payload, "appBundleId");
    optionalString(payload, "expectedPrefix");
    optionalString(payload, "expectedSuffix");
    payload.Get("text").As<Napi::String>().Utf8Value();
    throwNotImplemented(info.Env(), "replaceTextInRange");
}

Napi::Value CopySelectedText(const Napi::CallbackInfo& info) {
    axLog("== copySelectedText() called from JS ==");
    throwNotImplemented(info.Env(), "copySelectedText");
}

Napi::Value PostCopyShortcut(const Napi::CallbackInfo& info) {
    axLog("== postCopyShortcut() called from JS ==");
    throwNotImplemented(info.Env(), "postCopyShortcut");
}

Napi::Value GetScreenContext(const Napi::CallbackInfo& info) {
    axLog("== getScreenContext() called from JS ==");
    const ScreenContextOptions options = parseScreenContextOptions(info);
    AddonLock::Guard guard("getScreenContext");
    const ScreenContextResult result = AddonRuntime::instance().captureScreenContext(options);
    return screenContextObject(info.Env(), result);
}

// Runs the capture on Node's worker pool and settles a Promise with it.
class ScreenContextWorker final : public Napi::AsyncWorker {
public:
    ScreenContextWorker(Napi::Env env, ScreenContextOptions options)
        : Napi::AsyncWorker(env, "quenbry_ax.getScreenContextAsync"), options_(options), deferred_(Napi::Promise::Deferred::New(env)) {}

    Napi::Promise promise() const { return deferred_.Promise(); }

protected:
    void Execute() override {
        try {
            AddonLock::Guard guard("getScreenContextAsync");
            result_ = AddonRuntime::instance().captureScreenContext(options_);
        } catch (const std::exception& error) {
            SetError(error.what());
        } catch (...) {
            SetError("screen context capture failed");
        }
    }
    void OnOK() override { deferred_.Resolve(screenContextObject(Env(), result_)); }
    void OnError(const Napi::Error& error) override { deferred_.Reject(error.Value()); }

private:
    const ScreenContextOptions options_;
    Napi::Promise::Deferred deferred_;
    ScreenContextResult result_;
};

Napi::Value GetScreenContextAsync(const Napi::CallbackInfo& info) {
    axLog("== getScreenContextAsync() called from JS ==");
    auto* worker = new ScreenContextWorker(info.Env(), parseScreenContextOptions(info));
    const Napi::Promise promise = worker->promise();
    worker->Queue(); // the worker deletes itself once settled
    return promise;
}

Napi::Value ReadTextAroundRange(const Napi::CallbackInfo& info) {
    if (info.Length() < 1 || !isObjectLike(info[0])) {
        throwTypeError(info.Env(), "Expected read payload");
    }
    const Napi::Object payload = info[0].As<Napi::Object>();
    readRange(payload);
    if (const Napi::Value margin = payload.Get("margin"); margin.IsNumber()) {
        margin.As<Napi::Number>().Int64Value();
    }
    optionalString(payload, "appBundleId");
    throwNotImplemented(info.Env(), "readTextAroundRange");
}

} // namespace

void defineAddonExports(Napi::Env env, Napi::Object exports) {
    exports.Set("hasAccessibilityPermission", Napi::Function::New(env, HasAccessibilityPermission, "hasAccessibilityPermission"));
    exports.Set("insertText", Napi::Function::New(env, InsertText, "insertText"));
    exports.Set("replaceTextInRange", Napi::Function::New(env, ReplaceTextInRange, "replaceTextInRange"));
    exports.Set("copySelectedText", Napi::Function::New(env, CopySelectedText, "copySelectedText"));
    exports.Set("postCopyShortcut", Napi::Function::New(env, PostCopyShortcut, "postCopyShortcut"));
    exports.Set("getScreenContext", Napi::Function::New(env, GetScreenContext, "getScreenContext"));
    exports.Set("getScreenContextAsync", Napi::Function::New(env, GetScreenContextAsync, "getScreenContextAsync"));
    exports.Set("readTextAroundRange", Napi::Function::New(env, ReadTextAroundRange, "readTextAroundRange"));
}

} // namespace quenbry::ax
