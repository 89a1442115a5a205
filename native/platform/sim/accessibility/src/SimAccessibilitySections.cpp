// The accessibility facility's fixture section, state section and control commands.
#include "quenbry/platform/sim/SimAccessibility.h"

#include "SimAXLive.h"

#include "quenbry/text/Utf16.h"

#include <set>

namespace quenbry::platform::sim {

namespace {

// Reads an array of exactly count numbers. On failure it reports the JSON-pointer path of the
// array, or of the first item that is not a number.
std::vector<double> numbers(const Json& value, const std::string& path, std::size_t count) {
    if (!value.is_array() || value.size() != count) {
        json::fail(path, "expected an array of " + std::to_string(count) + " numbers");
    }
    std::vector<double> out;
    for (std::size_t i = 0; i < count; ++i) {
        if (!value[i].is_number()) {
            json::fail(json::pointer(path, i), "expected a number");
        }
        out.push_back(value[i].get<double>());
    }
    return out;
}

// Both members must be JSON integers, so fractional numbers are rejected. Negative values pass
// here and are clamped or rejected later, where the range is used.
AXRange parseRange(const Json& value, const std::string& path) {
    if (!value.is_array() || value.size() != 2 || !value[0].is_number_integer() || !value[1].is_number_integer()) {
        json::fail(path, "expected [location, length] (integers)");
    }
    return AXRange{value[0].get<std::int64_t>(), value[1].get<std::int64_t>()};
}

// A typed attribute value: string, boolean, number, or an object with one
// member naming the type.
AXValue parseValue(const Json& value, const std::string& path) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    // Every JSON number becomes a double, integers included, so a range can only be given in the
    // {"range": ...} object form.
    if (value.is_number()) {
        return value.get<double>();
    }
    if (!value.is_object() || value.size() != 1) {
        json::fail(path, "expected a string, boolean, number or {\"range\"|\"point\"|\"size\"|\"rect\"|\"url\"|\"other\": ...}");
    }
    // The single member's key selects the type; for example, {"point": [3, 4]} gives AXPoint{3,
    // 4}, and the errors point below that key.
    const std::string kind = value.begin().key();
    const Json& inner = value.begin().value();
    const std::string at = json::pointer(path, kind);
    if (kind == "range") {
        return parseRange(inner, at);
    }
    if (kind == "point") {
        const auto n = numbers(inner, at, 2);
        return AXPoint{n[0], n[1]};
    }
    if (kind == "size") {
        const auto n = numbers(inner, at, 2);
        return AXSize{n[0], n[1]};
    }
    if (kind == "rect") {
        const auto n = numbers(inner, at, 4);
        return AXRect{n[0], n[1], n[2], n[3]};
    }
    if (kind == "url" || kind == "other") {
        if (!inner.is_string()) {
            json::fail(at, "expected a string");
        }
        return kind == "url" ? AXValue(AXURL{inner.get<std::string>()}) : AXValue(AXOtherValue{inner.get<std::string>()});
    }
    json::fail(at, "unknown value type (known: range, point, size, rect, url, other)");
}

// Writes each type parseValue accepts in the same form parseValue reads it back. Any other
// alternative becomes an other value named AXUIElement.
Json valueToJson(const AXValue& value) {
    return std::visit(
        [](const auto& v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_same_v<T, double>) {
                return v;
            } else if constexpr (std::is_same_v<T, AXRange>) {
                return {{"range", {v.location, v.length}}};
            } else if constexpr (std::is_same_v<T, AXPoint>) {
                return {{"point", {v.x, v.y}}};
            } else if constexpr (std::is_same_v<T, AXSize>) {
                return {{"size", {v.width, v.height}}};
            } else if constexpr (std::is_same_v<T, AXRect>) {
                return {{"rect", {v.x, v.y, v.width, v.height}}};
            } else if constexpr (std::is_same_v<T, AXURL>) {
                return {{"url", v.absoluteString}};
            } else if constexpr (std::is_same_v<T, AXOtherValue>) {
                return {{"other", v.typeName}};
            } else {
                return {{"other", "AXUIElement"}}; // element references do not survive a reload
            }
        },
        value);
}

// An absent attributes member gives an empty map, and each entry's errors point at its own key.
std::map<std::string, AXValue, std::less<>> parseAttributes(const Json& object, const std::string& path) {
    std::map<std::string, AXValue, std::less<>> out;
    if (!object.contains("attributes")) {
        return out;
    }
    const std::string at = json::pointer(path, "attributes");
    json::expectObject(object["attributes"], at);
    for (const auto& item : object["attributes"].items()) {
        out[item.key()] = parseValue(item.value(), json::pointer(at, item.key()));
    }
    return out;
}

Json attributesToJson(const std::map<std::string, AXValue, std::less<>>& attributes) {
    Json out = Json::object();
    for (const auto& [name, value] : attributes) {
        out[name] = valueToJson(value);
    }
    return out;
}

// An absent key gives an empty list; otherwise every item must be a string, and a failure points
// at the offending index.
std::vector<std::string> stringList(const Json& object, const std::string& path, std::string_view key) {
    std::vector<std::string> out;
    if (!object.contains(key)) {
        return out;
    }
    const std::string at = json::pointer(path, key);
    const Json& list = json::expectArray(object[std::string(key)], at);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            json::fail(json::pointer(at, i), "expected a string");
        }
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

// An absent key counts as 0, which for the delay and stale windows means the behaviour is off.
double nonNegative(const Json& object, const std::string& path, std::string_view key) {
    const double value = json::optionalNumber(object, path, key).value_or(0);
    if (value < 0) {
        json::fail(json::pointer(path, key), "expected a number >= 0");
    }
    return value;
}

// Unknown keys are rejected. An absent id or role becomes an empty string: an element without an
// id cannot be addressed by id, and one without a role answers attributeUnsupported for AXRole.
SimAXElementSpec parseElement(const Json& value, const std::string& path) {
    json::expectObject(value, path);
    json::allowOnly(value, path,
                    {"id", "role", "subrole", "title", "placeholder", "url", "editable", "value", "selection", "frame",
                     "focusedElement", "attributes", "readErrors", "settable", "writes", "rejectWrites", "applyAfterMs",
                     "appliesText", "staleMs", "hiddenUntilExpanded", "hangs", "children"});
    SimAXElementSpec spec;
    spec.id = json::optionalString(value, path, "id").value_or("");
    spec.role = json::optionalString(value, path, "role").value_or("");
    spec.subrole = json::optionalString(value, path, "subrole");
    spec.title = json::optionalString(value, path, "title");
    spec.placeholder = json::optionalString(value, path, "placeholder");
    spec.url = json::optionalString(value, path, "url");
    spec.editable = json::optionalBool(value, path, "editable");
    // Whether value is present decides whether the element holds text at all, so a present but
    // empty value still makes it a text element.
    spec.value = json::optionalString(value, path, "value");
    if (value.contains("selection")) {
        spec.selection = parseRange(value["selection"], json::pointer(path, "selection"));
    }
    if (value.contains("frame")) {
        const auto n = numbers(value["frame"], json::pointer(path, "frame"), 4);
        spec.frame = AXRect{n[0], n[1], n[2], n[3]};
    }
    spec.focusedElement = json::optionalString(value, path, "focusedElement");
    spec.attributes = parseAttributes(value, path);
    if (value.contains("readErrors")) {
        const std::string at = json::pointer(path, "readErrors");
        json::expectObject(value["readErrors"], at);
        for (const auto& item : value["readErrors"].items()) {
            // Each read error is an integer code keyed by attribute name, which read and
            // copyParameterizedAttributeValue return in place of any value.
            spec.readErrors[item.key()] = json::requireInt(value["readErrors"], at, item.key());
        }
    }
    spec.settable = stringList(value, path, "settable");
    if (const auto writes = json::optionalString(value, path, "writes")) {
        if (*writes != "apply" && *writes != "ignore") {
            json::fail(json::pointer(path, "writes"), "expected \"apply\" or \"ignore\"");
        }
        spec.writes = *writes == "ignore" ? SimAXElementSpec::WriteMode::ignore : SimAXElementSpec::WriteMode::apply;
    }
    // The default of success means that writes are not rejected.
    spec.rejectWrites = json::optionalInt(value, path, "rejectWrites").value_or(axerror::success);
    spec.applyAfterMs = nonNegative(value, path, "applyAfterMs");
    spec.appliesText = json::optionalString(value, path, "appliesText");
    if (value.contains("staleMs")) {
        const std::string at = json::pointer(path, "staleMs");
        json::expectObject(value["staleMs"], at);
        json::allowOnly(value["staleMs"], at, {"value", "count", "range"});
        spec.stale.valueMs = nonNegative(value["staleMs"], at, "value");
        spec.stale.countMs = nonNegative(value["staleMs"], at, "count");
        spec.stale.rangeMs = nonNegative(value["staleMs"], at, "range");
    }
    spec.hiddenUntilExpanded = json::optionalBool(value, path, "hiddenUntilExpanded").value_or(false);
    spec.hangs = json::optionalBool(value, path, "hangs").value_or(false);
    if (value.contains("children")) {
        const std::string at = json::pointer(path, "children");
        const Json& list = json::expectArray(value["children"], at);
        for (std::size_t i = 0; i < list.size(); ++i) {
            spec.children.push_back(parseElement(list[i], json::pointer(at, i)));
        }
    }
    return spec;
}

// Writes only members that are set or differ from the default, using parseElement's keys, except
// frame, which is always written.
Json elementToJson(const SimAXElementSpec& spec) {
    Json out = Json::object();
    auto put = [&out](const char* key, const auto& optional) {
        if (optional) {
            out[key] = *optional;
        }
    };
    if (!spec.id.empty()) {
        out["id"] = spec.id;
    }
    if (!spec.role.empty()) {
        out["role"] = spec.role;
    }
    put("subrole", spec.subrole);
    put("title", spec.title);
    put("placeholder", spec.placeholder);
    put("url", spec.url);
    put("editable", spec.editable);
    put("value", spec.value);
    if (spec.selection) {
        out["selection"] = {spec.selection->location, spec.selection->length};
    }
    out["frame"] = {spec.frame.x, spec.frame.y, spec.frame.width, spec.frame.height};
    put("focusedElement", spec.focusedElement);
    if (!spec.attributes.empty()) {
        out["attributes"] = attributesToJson(spec.attributes);
    }
    if (!spec.readErrors.empty()) {
        out["readErrors"] = spec.readErrors;
    }
    if (!spec.settable.empty()) {
        out["settable"] = spec.settable;
    }
    if (spec.writes == SimAXElementSpec::WriteMode::ignore) {
        out["writes"] = "ignore";
    }
    if (spec.rejectWrites != axerror::success) {
        out["rejectWrites"] = spec.rejectWrites;
    }
    if (spec.applyAfterMs > 0) {
        out["applyAfterMs"] = spec.applyAfterMs;
    }
    put("appliesText", spec.appliesText);
    // All three stale windows are written together, zeros included, whenever any one of them is
    // set.
    if (spec.stale.valueMs > 0 || spec.stale.countMs > 0 || spec.stale.rangeMs > 0) {
        out["staleMs"] = {{"value", spec.stale.valueMs}, {"count", spec.stale.countMs}, {"range", spec.stale.rangeMs}};
    }
    if (spec.hiddenUntilExpanded) {
        out["hiddenUntilExpanded"] = true;
    }
    if (spec.hangs) {
        out["hangs"] = true;
    }
    if (!spec.children.empty()) {
        Json children = Json::array();
        for (const auto& child : spec.children) {
            children.push_back(elementToJson(child));
        }
        out["children"] = children;
    }
    return out;
}

// Ids must be unique across all windows of an app, not just among siblings. The first repeat fails
// at its own path.
void collectIds(const SimAXElementSpec& spec, const std::string& path, std::set<std::string>& ids) {
    if (!spec.id.empty() && !ids.insert(spec.id).second) {
        json::fail(json::pointer(path, "id"), "id " + spec.id + " is used twice");
    }
    for (std::size_t i = 0; i < spec.children.size(); ++i) {
        collectIds(spec.children[i], json::pointer(json::pointer(path, "children"), i), ids);
    }
}

// Runs after every id has been collected, so a focusedElement may point anywhere in the app,
// earlier or later in the tree.
void checkReferences(const SimAXElementSpec& spec, const std::string& path, const std::set<std::string>& ids) {
    if (spec.focusedElement && ids.count(*spec.focusedElement) == 0) {
        json::fail(json::pointer(path, "focusedElement"), "no element with id " + *spec.focusedElement);
    }
    for (std::size_t i = 0; i < spec.children.size(); ++i) {
        checkReferences(spec.children[i], json::pointer(json::pointer(path, "children"), i), ids);
    }
}

// The live tree as a spec: current text, selection and attributes.
SimAXElementSpec liveSpec(const SimAccessibility::Node& node) {
    // The previous text, previous range and change time are not carried over, so a reloaded tree
    // starts with no stale window open.
    SimAXElementSpec spec = node.spec;
    if (node.holdsText()) {
        spec.value = text::utf16::toUtf8(node.text);
        spec.selection = node.range;
    }
    for (const auto& child : node.children) {
        spec.children.push_back(liveSpec(*child));
    }
    return spec;
}

// Location and length come as top-level request members, not as the [location, length] array used
// elsewhere.
AXRange requireRange(const Json& request) {
    return AXRange{json::requireInt(request, "", "location"), json::requireInt(request, "", "length")};
}

} // namespace

// Works in two passes: it collects every id first, then checks focusedElement, focus and
// focusedWindow against them. Both parseAXApplication and defineApplication call it, which is what
// lets instantiate look these ids up with at.
void checkAXApplication(const SimAXApplicationSpec& spec, const std::string& path) {
    std::set<std::string> ids;
    const std::string windows = json::pointer(path, "windows");
    for (std::size_t i = 0; i < spec.windows.size(); ++i) {
        collectIds(spec.windows[i], json::pointer(windows, i), ids);
    }
    for (std::size_t i = 0; i < spec.windows.size(); ++i) {
        checkReferences(spec.windows[i], json::pointer(windows, i), ids);
    }
    if (spec.focus && ids.count(*spec.focus) == 0) {
        json::fail(json::pointer(path, "focus"), "no element with id " + *spec.focus);
    }
    if (spec.focusedWindow && ids.count(*spec.focusedWindow) == 0) {
        json::fail(json::pointer(path, "focusedWindow"), "no element with id " + *spec.focusedWindow);
    }
}

// Rejects unknown keys, parses the windows recursively, and then validates ids and references
// across the whole app.
SimAXApplicationSpec parseAXApplication(const Json& value, const std::string& path) {
    json::expectObject(value, path);
    json::allowOnly(value, path, {"focus", "focusedWindow", "systemWideFocusError", "expandsWith", "attributes", "hangs", "windows"});
    SimAXApplicationSpec spec;
    spec.focus = json::optionalString(value, path, "focus");
    spec.focusedWindow = json::optionalString(value, path, "focusedWindow");
    spec.systemWideFocusError = json::optionalInt(value, path, "systemWideFocusError");
    spec.expandsWith = stringList(value, path, "expandsWith");
    spec.attributes = parseAttributes(value, path);
    spec.hangs = json::optionalBool(value, path, "hangs").value_or(false);
    if (value.contains("windows")) {
        const std::string at = json::pointer(path, "windows");
        const Json& list = json::expectArray(value["windows"], at);
        for (std::size_t i = 0; i < list.size(); ++i) {
            spec.windows.push_back(parseElement(list[i], json::pointer(at, i)));
        }
    }
    checkAXApplication(spec, path);
    return spec;
}

Json axApplicationToJson(const SimAXApplicationSpec& spec) {
    Json out = Json::object();
    if (spec.focus) {
        out["focus"] = *spec.focus;
    }
    if (spec.focusedWindow) {
        out["focusedWindow"] = *spec.focusedWindow;
    }
    if (spec.systemWideFocusError) {
        out["systemWideFocusError"] = *spec.systemWideFocusError;
    }
    if (!spec.expandsWith.empty()) {
        out["expandsWith"] = spec.expandsWith;
    }
    if (!spec.attributes.empty()) {
        out["attributes"] = attributesToJson(spec.attributes);
    }
    if (spec.hangs) {
        out["hangs"] = true;
    }
    // The windows array is always written, even when it is empty.
    Json windows = Json::array();
    for (const auto& window : spec.windows) {
        windows.push_back(elementToJson(window));
    }
    out["windows"] = windows;
    return out;
}

// Parses and validates the whole section before touching any state, and returns the change as a
// closure. Running the closure sets trust, replaces every spec and rebuilds every live tree;
// trusted defaults to true.
std::function<void()> SimAccessibility::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"trusted", "applications"});
    const bool trusted = json::optionalBool(section, path, "trusted").value_or(true);
    std::map<std::string, SimAXApplicationSpec> specs;
    if (section.contains("applications")) {
        const std::string at = json::pointer(path, "applications");
        json::expectObject(section["applications"], at);
        for (const auto& item : section["applications"].items()) {
            specs[item.key()] = parseAXApplication(item.value(), json::pointer(at, item.key()));
        }
    }
    // specs is copied into specs_ each time, so running the closure again restores the same
    // fixture.
    return [this, trusted, specs = std::move(specs)] {
        trusted_ = trusted;
        specs_ = specs;
        rebuildAll();
    };
}

// Starts from the stored specs and then overwrites each running app's entry with its live tree.
// Running apps that have no stored spec are skipped.
Json SimAccessibility::state() const {
    Json applications = Json::object();
    for (const auto& [bundleId, spec] : specs_) {
        applications[bundleId] = axApplicationToJson(spec);
    }
    // A running application shows its live tree (the lowest pid per bundle id).
    for (auto it = live_.rbegin(); it != live_.rend(); ++it) {
        // Pids are iterated from highest to lowest, so the lowest pid writes last.
        const LiveApp& app = *it->second;
        if (specs_.count(app.bundleId) == 0) {
            continue;
        }
        // instantiate moved the windows out of app.spec, so all windows here come from the live
        // tree. Focus ids are emitted only for nodes that have an id.
        SimAXApplicationSpec spec = app.spec;
        spec.focus = app.focus != nullptr && !app.focus->spec.id.empty() ? std::optional<std::string>(app.focus->spec.id) : std::nullopt;
        spec.focusedWindow = app.focusedWindow != nullptr && !app.focusedWindow->spec.id.empty()
                                 ? std::optional<std::string>(app.focusedWindow->spec.id)
                                 : std::nullopt;
        // The root's attributes include any values written since the tree was built.
        spec.attributes = app.root->spec.attributes;
        for (const auto& window : app.root->children) {
            spec.windows.push_back(liveSpec(*window));
        }
        applications[app.bundleId] = axApplicationToJson(spec);
    }
    return Json{{"trusted", trusted_}, {"applications", applications}};
}

// Dispatches control commands. ax-trust needs only trusted; every other op requires bundleId and
// element before the op is checked. Any op other than ax-trust, ax-focus and ax-select is handled
// as ax-set-value.
Json SimAccessibility::handle(const std::string& op, const Json& request) {
    if (op == "ax-trust") {
        json::allowOnly(request, "", {"op", "id", "trusted"});
        const auto trusted = json::optionalBool(request, "", "trusted");
        if (!trusted) {
            throw SimError("/trusted: expected a boolean");
        }
        trusted_ = *trusted;
        return Json{{"trusted", trusted_}};
    }
    const std::string bundleId = json::requireString(request, "", "bundleId");
    const std::string element = json::requireString(request, "", "element");
    if (op == "ax-focus") {
        json::allowOnly(request, "", {"op", "id", "bundleId", "element"});
        focus(bundleId, element);
        return Json::object();
    }
    if (op == "ax-select") {
        json::allowOnly(request, "", {"op", "id", "bundleId", "element", "location", "length"});
        select(bundleId, element, requireRange(request));
        // Answers with the clamped selection; for example, location 2 and length 50 on a 10-unit
        // text returns [2, 8].
        const AXRange now = *selection(bundleId, element);
        return Json{{"selection", {now.location, now.length}}};
    }
    // ax-set-value
    json::allowOnly(request, "", {"op", "id", "bundleId", "element", "value", "selection"});
    std::optional<AXRange> range;
    if (request.contains("selection")) {
        range = parseRange(request["selection"], "/selection");
    }
    setValue(bundleId, element, json::requireString(request, "", "value"), range);
    // setValue has already thrown for an element without text, so both optionals are set here.
    const AXRange now = *selection(bundleId, element);
    return Json{{"value", *text(bundleId, element)}, {"selection", {now.location, now.length}}};
}

} // namespace quenbry::platform::sim
