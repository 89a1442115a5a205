/*
 * Converts between script values and the screen-context structs. parseScreenContextOptions starts
 * from the defaults of ScreenContextOptions and overwrites only the keys that hold the right
 * JavaScript type. screenContextObject builds the nested result object, and the local helpers
 * below write its parts. An optional string becomes a key only when it holds a value. An absent
 * focused element or content becomes null.
 */
#include "ScreenContextObject.h"

namespace quenbry::ax {

namespace {

// Functions count as objects here, so an options bag passed as a function is still read for its
// keys.
bool isObjectLike(const Napi::Value& value) { return value.IsObject() || value.IsFunction(); }

// A key is used only if it holds a number; a missing key or a string such as "5" leaves `target`
// at its default. Int32Value drops the fraction, so 12.9 becomes 12.
void readInt32(const Napi::Object& object, const char* key, std::int32_t& target) {
    const Napi::Value value = object.Get(key);
    if (value.IsNumber()) {
        target = value.As<Napi::Number>().Int32Value();
    }
}

// An empty optional adds no key at all, so the script sees the key as missing rather than as null
// or an empty string.
void setOptional(Napi::Object& object, const char* key, const std::optional<std::string>& value) {
    if (value) {
        object.Set(key, *value);
    }
}

// Depth is set as a double because script numbers are doubles. The `focused` key is written only
// when it is true, so unfocused nodes carry no such key.
Napi::Object nodeObject(Napi::Env env, const ContextNode& node) {
    Napi::Object object = Napi::Object::New(env);
    object.Set("depth", static_cast<double>(node.depth));
    object.Set("role", node.role);
    setOptional(object, "subrole", node.subrole);
    object.Set("text", node.text);
    if (node.focused) {
        object.Set("focused", true);
    }
    return object;
}

// The array is sized up front and filled by index in order, so the script sees the nodes in the
// order of the vector.
Napi::Array nodeArray(Napi::Env env, const std::vector<ContextNode>& nodes) {
    Napi::Array array = Napi::Array::New(env, nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        array.Set(static_cast<std::uint32_t>(i), nodeObject(env, nodes[i]));
    }
    return array;
}

// Unlike the optional strings, `focused` and `editable` are always written. `selection` appears
// only when a range exists, as {location, length}.
Napi::Value focusedElementObject(Napi::Env env, const std::optional<FocusedElementInfo>& focused) {
    if (!focused) {
        return env.Null();
    }
    Napi::Object object = Napi::Object::New(env);
    setOptional(object, "role", focused->role);
    setOptional(object, "roleDescription", focused->roleDescription);
    setOptional(object, "subrole", focused->subrole);
    setOptional(object, "title", focused->title);
    setOptional(object, "value", focused->value);
    setOptional(object, "description", focused->description);
    setOptional(object, "placeholder", focused->placeholder);
    object.Set("focused", focused->focused);
    object.Set("editable", focused->editable);
    if (focused->selection) {
        Napi::Object range = Napi::Object::New(env);
        range.Set("location", static_cast<double>(focused->selection->location));
        range.Set("length", static_cast<double>(focused->selection->length));
        object.Set("selection", range);
    }
    return object;
}

Napi::Value contentObject(Napi::Env env, const std::optional<ContentInfo>& content) {
    if (!content) {
        return env.Null();
    }
    Napi::Object object = Napi::Object::New(env);
    object.Set("role", content->role);
    setOptional(object, "subrole", content->subrole);
    setOptional(object, "label", content->label);
    object.Set("items", nodeArray(env, content->items));
    object.Set("source", content->source);
    return object;
}

} // namespace

// With no argument, or a first argument that is neither an object nor a function (for example 5),
// the caller gets every default unchanged.
ScreenContextOptions parseScreenContextOptions(const Napi::CallbackInfo& info) {
    ScreenContextOptions options;
    if (info.Length() < 1 || !isObjectLike(info[0])) {
        return options;
    }
    const Napi::Object object = info[0].As<Napi::Object>();
    readInt32(object, "maxDepth", options.maxDepth);
    readInt32(object, "maxNodes", options.maxNodes);
    readInt32(object, "maxTextLength", options.maxTextLength);
    readInt32(object, "maxTotalChars", options.maxTotalChars);
    readInt32(object, "ancestorClimb", options.ancestorClimb);
    readInt32(object, "contentScanDepth", options.contentScanDepth);
    readInt32(object, "contentScanNodes", options.contentScanNodes);
    readInt32(object, "maxContentItems", options.maxContentItems);
    // budgetMs is read as a double, so a fractional budget such as 2.5 is kept, unlike the int32
    // fields above.
    if (const Napi::Value budget = object.Get("budgetMs"); budget.IsNumber()) {
        options.budgetMs = budget.As<Napi::Number>().DoubleValue();
    }
    // Only a real boolean is accepted: a truthy value such as 1 leaves includeTree at its default.
    if (const Napi::Value tree = object.Get("includeTree"); tree.IsBoolean()) {
        options.includeTree = tree.As<Napi::Boolean>().Value();
    }
    return options;
}

// A failed result carries only success, source and error. The error code falls back to "FAILED"
// and a generic message when the result names none. Keys are set in a fixed order, which fixes the
// order the script enumerates them in.
Napi::Object screenContextObject(Napi::Env env, const ScreenContextResult& result) {
    Napi::Object object = Napi::Object::New(env);
    object.Set("success", result.success);
    object.Set("source", "macos-accessibility");
    if (!result.success) {
        Napi::Object error = Napi::Object::New(env);
        error.Set("code", result.errorCode.value_or("FAILED"));
        error.Set("message", result.errorMessage.value_or("Accessibility context could not be retrieved."));
        object.Set("error", error);
        return object;
    }
    object.Set("quality", result.quality);
    Napi::Object application = Napi::Object::New(env);
    setOptional(application, "name", result.appName);
    setOptional(application, "bundleId", result.appBundleId);
    application.Set("pid", static_cast<double>(result.appPid));
    object.Set("application", application);
    Napi::Object window = Napi::Object::New(env);
    setOptional(window, "title", result.windowTitle);
    object.Set("window", window);
    object.Set("focusedElement", focusedElementObject(env, result.focusedElement));
    Napi::Array ancestors = Napi::Array::New(env, result.ancestorRoles.size());
    for (std::size_t i = 0; i < result.ancestorRoles.size(); ++i) {
        ancestors.Set(static_cast<std::uint32_t>(i), result.ancestorRoles[i]);
    }
    object.Set("ancestorRoles", ancestors);
    object.Set("nearbyElements", nodeArray(env, result.nearbyElements));
    object.Set("content", contentObject(env, result.content));
    object.Set("tree", nodeArray(env, result.tree));
    // The traversal's counters are grouped under `stats` rather than set at the top level.
    Napi::Object stats = Napi::Object::New(env);
    stats.Set("nodesVisited", static_cast<double>(result.nodesVisited));
    stats.Set("truncated", result.truncated);
    stats.Set("elapsedMs", result.elapsedMs);
    object.Set("stats", stats);
    return object;
}

} // namespace quenbry::ax
