// The keyboard's fixture section, state and control commands.
#include "quenbry/platform/sim/SimKeyboard.h"

namespace quenbry::platform::sim {

namespace {

// Only these three types have names. receivedToJson looks names up with at(), and receivedFromJson
// accepts only these three strings.
const std::map<InputEventType, std::string>& typeNames() {
    static const std::map<InputEventType, std::string> names = {
        {InputEventType::keyDown, "keyDown"},
        {InputEventType::keyUp, "keyUp"},
        {InputEventType::flagsChanged, "flagsChanged"},
    };
    return names;
}

// Checks the range before narrowing, so 70000 or -1 fails instead of wrapping to another key code.
std::uint16_t keyCodeAt(const Json& object, const std::string& path, std::string_view key) {
    const int code = json::requireInt(object, path, key);
    if (code < 0 || code > 0xFFFF) {
        json::fail(json::pointer(path, key), "expected a key code from 0 to 65535");
    }
    return static_cast<std::uint16_t>(code);
}

Json receivedToJson(const SimKeyboard::Received& r) {
    return Json{{"pid", r.pid},
                {"bundleId", r.bundleId},
                {"type", typeNames().at(r.event.type)},
                {"keyCode", r.event.keyCode},
                {"flags", r.event.flags},
                {"characters", r.event.characters},
                {"autorepeat", r.event.isAutorepeat},
                {"sourcePid", r.event.sourcePid}};
}

// Reads entries in the shape receivedToJson writes. charactersIgnoringModifiers is not stored in
// JSON, so it is set equal to characters, as keyDown does.
SimKeyboard::Received receivedFromJson(const Json& entry, const std::string& path) {
    json::expectObject(entry, path);
    json::allowOnly(entry, path, {"pid", "bundleId", "type", "keyCode", "flags", "characters", "autorepeat", "sourcePid"});
    SimKeyboard::Received r;
    r.pid = json::requireInt(entry, path, "pid");
    r.bundleId = json::optionalString(entry, path, "bundleId").value_or("");
    const std::string type = json::requireString(entry, path, "type");
    bool known = false;
    for (const auto& [value, name] : typeNames()) {
        if (name == type) {
            r.event.type = value;
            known = true;
        }
    }
    if (!known) {
        json::fail(json::pointer(path, "type"), "expected keyDown, keyUp or flagsChanged");
    }
    r.event.keyCode = keyCodeAt(entry, path, "keyCode");
    if (entry.contains("flags")) {
        // Accepts an unsigned number, or a signed integer that is not negative. Negative values
        // and non-integers fail.
        if (!entry["flags"].is_number_unsigned() && !(entry["flags"].is_number_integer() && entry["flags"] >= 0)) {
            json::fail(json::pointer(path, "flags"), "expected an unsigned integer");
        }
        r.event.flags = entry["flags"].get<std::uint64_t>();
    }
    r.event.characters = json::optionalString(entry, path, "characters").value_or("");
    r.event.charactersIgnoringModifiers = r.event.characters;
    r.event.isAutorepeat = json::optionalBool(entry, path, "autorepeat").value_or(false);
    r.event.sourcePid = json::optionalInt(entry, path, "sourcePid").value_or(0);
    return r;
}

Json deliveryToJson(const SimKeyboard::Delivery& delivery) {
    return Json{{"swallowed", delivery.swallowed},
                {"receivedBy", delivery.receiverPid ? Json(*delivery.receiverPid) : Json(nullptr)}};
}

} // namespace

// The section is checked in full before anything changes. The returned closure replaces only the
// keys held, the Caps Lock toggle and the received list, leaving taps, monitors and listeners as
// they are. keysDown and capsLock are independent, so key 57 may be listed as held whatever the
// toggle says.
std::function<void()> SimKeyboard::load(const Json& section, const std::string& path) {
    json::expectObject(section, path);
    json::allowOnly(section, path, {"keysDown", "capsLock", "received"});
    std::set<std::uint16_t> keys;
    if (section.contains("keysDown")) {
        const std::string keysPath = json::pointer(path, "keysDown");
        const Json& list = json::expectArray(section["keysDown"], keysPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            // Each code must be an integer from 0 to 65535, and a code listed twice is kept once.
            if (!list[i].is_number_integer() || list[i] < 0 || list[i] > 0xFFFF) {
                json::fail(json::pointer(keysPath, i), "expected a key code from 0 to 65535");
            }
            keys.insert(list[i].get<std::uint16_t>());
        }
    }
    const bool capsLock = json::optionalBool(section, path, "capsLock").value_or(false);
    std::vector<Received> received;
    if (section.contains("received")) {
        const std::string receivedPath = json::pointer(path, "received");
        const Json& list = json::expectArray(section["received"], receivedPath);
        for (std::size_t i = 0; i < list.size(); ++i) {
            received.push_back(receivedFromJson(list[i], json::pointer(receivedPath, i)));
        }
    }
    return [this, keys = std::move(keys), capsLock, received = std::move(received)] {
        keysDown_ = keys;
        capsLock_ = capsLock;
        received_ = received;
    };
}

// Keys come out in ascending order from the set, and received entries in delivery order, in the
// shape load accepts.
Json SimKeyboard::state() const {
    Json received = Json::array();
    for (const Received& r : received_) {
        received.push_back(receivedToJson(r));
    }
    return Json{{"keysDown", Json(std::vector<std::uint16_t>(keysDown_.begin(), keysDown_.end()))},
                {"capsLock", capsLock_},
                {"received", received}};
}

// Each op allows only its own members, and op and id are always allowed. key-down's characters
// default to empty.
Json SimKeyboard::handle(const std::string& op, const Json& request) {
    if (op == "key-down") {
        json::allowOnly(request, "", {"op", "id", "keyCode", "characters"});
        const std::uint16_t keyCode = keyCodeAt(request, "", "keyCode");
        return deliveryToJson(keyDown(keyCode, json::optionalString(request, "", "characters").value_or("")));
    }
    if (op == "key-up") {
        json::allowOnly(request, "", {"op", "id", "keyCode"});
        return deliveryToJson(keyUp(keyCodeAt(request, "", "keyCode")));
    }
    if (op == "missed-release") {
        json::allowOnly(request, "", {"op", "id", "keyCode"});
        missRelease(keyCodeAt(request, "", "keyCode"));
        return Json::object();
    }
    if (op == "disable-taps") {
        json::allowOnly(request, "", {"op", "id", "reason"});
        // The reason defaults to "timeout".
        const std::string reason = json::optionalString(request, "", "reason").value_or("timeout");
        if (reason != "timeout" && reason != "user-input") {
            json::fail("/reason", "expected \"timeout\" or \"user-input\"");
        }
        const int count = disableTaps(reason == "timeout" ? InputEventType::tapDisabledByTimeout
                                                          : InputEventType::tapDisabledByUserInput);
        return Json{{"disabled", count}};
    }
    // Reached for any name outside the four commands that commands() lists.
    throw SimError("unsupported op: " + op);
}

} // namespace quenbry::platform::sim
