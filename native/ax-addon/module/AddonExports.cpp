// The addon's exports: argument checks, the lock, and the result objects.
#include "AddonExports.h"

#include "AddonLock.h"
#include "AddonRuntime.h"
#include "AxDebugLog.h"
#include "ScreenContextObject.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>

namespace quenbry::ax {

namespace {

constexpr std::int64_t kDefaultMargin = 256;

bool isObjectLike(const Napi::Value& value) { return value.IsObject() || value.IsFunction(); }

[[noreturn]] void throwTypeError(Napi::Env env, const char* message) { throw Napi::TypeError::New(env, message); }

// A range object's location and length as 64-bit integers; a missing range
// or a value that is not a number throws Node-API's error for it.
std::pair<std::int64_t, std::int64_t> readRange(const Napi::Object& payload) {
    const Napi::Object range = payload.Get("range").As<Napi::Object>();
    const std::int64_t location = range.Get("location").As<Napi::Number>().Int64Value();
    const std::int64_t length = range.Get("length").As<Napi::Number>().Int64Value();
    return {location, length};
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

void setIfPresent(Napi::Object& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object.Set(key, *value);
    }
}

void setBundleId(Napi::Object& object, const std::string& bundleId) {
    if (!bundleId.empty()) {
        object.Set("appBundleId", bundleId);
    }
}

Napi::Object insertionObject(Napi::Env env, const InsertionResult& result) {
    Napi::Object object = Napi::Object::New(env);
    object.Set("success", result.success);
    setIfPresent(object, "method", result.method);
    setIfPresent(object, "error", result.error);
    setBundleId(object, result.appBundleId);
    if (result.range) {
        Napi::Object range = Napi::Object::New(env);
        range.Set("location", static_cast<double>(result.range->first));
        range.Set("length", static_cast<double>(result.range->second));
        object.Set("range", range);
    }
    object.Set("verified", result.verified);
    return object;
}

Napi::Object selectionObject(Napi::Env env, const SelectionResult& result) {
    Napi::Object object = Napi::Object::New(env);
    object.Set("success", result.success);
    setIfPresent(object, "text", result.text);
    setIfPresent(object, "error", result.error);
    setBundleId(object, result.appBundleId);
    return object;
}

Napi::Object textWindowObject(Napi::Env env, const TextWindowResult& result) {
    Napi::Object object = Napi::Object::New(env);
    object.Set("success", result.success);
    setIfPresent(object, "error", result.error);
    setBundleId(object, result.appBundleId);
    setIfPresent(object, "text", result.text);
    object.Set("windowStart", static_cast<double>(result.windowStart));
    if (result.charCount) {
        object.Set("charCount", static_cast<double>(*result.charCount));
    }
    object.Set("reachedEnd", result.reachedEnd);
    return object;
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
    const std::string text = info[0].As<Napi::String>().Utf8Value();
    const bool undoFirst = booleanArgument(info, 1);
    AddonLock::Guard guard("insertText");
    return insertionObject(info.Env(), AddonRuntime::instance().insert(text, undoFirst, std::nullopt, resetFormatting));
}

Napi::Value ReplaceTextInRange(const Napi::CallbackInfo& info) {
    if (info.Length() < 1 || !isObjectLike(info[0])) {
        throwTypeError(info.Env(), "Expected replace payload");
    }
    const Napi::Object payload = info[0].As<Napi::Object>();
    ReplaceRequest request;
    std::tie(request.location, request.length) = readRange(payload);
    request.appBundleId = optionalString(payload, "appBundleId");
    request.expectedPrefix = optionalString(payload, "expectedPrefix").value_or("");
    request.expectedSuffix = optionalString(payload, "expectedSuffix").value_or("");
    const std::string text = payload.Get("text").As<Napi::String>().Utf8Value();
    AddonLock::Guard guard("replaceTextInRange");
    return insertionObject(info.Env(), AddonRuntime::instance().insert(text, false, request, false));
}

Napi::Value CopySelectedText(const Napi::CallbackInfo& info) {
    axLog("== copySelectedText() called from JS ==");
    AddonLock::Guard guard("copySelectedText");
    return selectionObject(info.Env(), AddonRuntime::instance().copySelectedText());
}

Napi::Value PostCopyShortcut(const Napi::CallbackInfo& info) {
    axLog("== postCopyShortcut() called from JS ==");
    AddonRuntime::instance().postCopyShortcut();
    return info.Env().Undefined();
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
    const auto [location, length] = readRange(payload);
    std::int64_t margin = kDefaultMargin;
    if (const Napi::Value value = payload.Get("margin"); value.IsNumber()) {
        margin = value.As<Napi::Number>().Int64Value();
    }
    const std::optional<std::string> appBundleId = optionalString(payload, "appBundleId");
    AddonLock::Guard guard("readTextAroundRange");
    return textWindowObject(info.Env(), AddonRuntime::instance().readTextAroundRange(location, length, margin, appBundleId));
}

// At the host's exit the restores still waiting run at once: the user's
// pasteboard must not stay replaced by a paste's temporary contents.
void shutdownAtExit(void*) { AddonRuntime::instance().shutdown(); }

} // namespace

void defineAddonExports(Napi::Env env, Napi::Object exports) {
    // Only the first environment that loads the module (the host's main
    // thread) ends the process's desktop; a worker thread's end does not.
    static std::once_flag cleanupHook;
    std::call_once(cleanupHook, [&env] { napi_add_env_cleanup_hook(env, shutdownAtExit, nullptr); });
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
