/*
 * Validates parsed JSON and builds JSON-pointer paths for error messages. Every failure goes
 * through fail, which throws SimError as "path: message". The optional getters return nullopt for
 * an absent member and throw on a wrong type; the require forms also throw when the member is
 * absent. Two nesting limits are also checked: one on raw text before parsing, and one on a parsed
 * value.
 */
#include "quenbry/platform/sim/SimJson.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace quenbry::platform::sim::json {

namespace {

// Integers and floats are told apart because the getters treat them differently: 3 is "integer",
// 1.5 is "number", anything else gets the library's type name.
std::string describe(const Json& value) {
    if (value.is_number_integer()) {
        return "integer";
    }
    if (value.is_number_float()) {
        return "number";
    }
    return value.type_name();
}

[[noreturn]] void wrongType(const Json& value, const std::string& path, std::string_view expected) {
    fail(path, "expected " + std::string(expected) + ", got " + describe(value));
}

const Json* member(const Json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

// pointer("/files", "/a/b") gives "/files/~1a~1b", and pointer("", "x") gives "/x".
std::string pointer(const std::string& path, std::string_view key) {
    // JSON pointer escaping: "~" -> "~0", "/" -> "~1".
    std::string out = path + "/";
    for (char c : key) {
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else {
            out += c;
        }
    }
    return out;
}

std::string pointer(const std::string& path, std::size_t index) { return path + "/" + std::to_string(index); }

// An empty path stands for the root and prints as "/".
void fail(const std::string& path, const std::string& message) {
    throw SimError((path.empty() ? std::string("/") : path) + ": " + message);
}

const Json& expectObject(const Json& value, const std::string& path) {
    if (!value.is_object()) {
        wrongType(value, path, "an object");
    }
    return value;
}

const Json& expectArray(const Json& value, const std::string& path) {
    if (!value.is_array()) {
        wrongType(value, path, "an array");
    }
    return value;
}

// Listed members stay optional; only members outside the list are rejected.
void allowOnly(const Json& object, const std::string& path, std::initializer_list<std::string_view> known) {
    for (const auto& item : object.items()) {
        if (std::find(known.begin(), known.end(), item.key()) == known.end()) {
            fail(pointer(path, item.key()), "unknown member");
        }
    }
}

std::optional<std::string> optionalString(const Json& object, const std::string& path, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        wrongType(*value, pointer(path, key), "a string");
    }
    return value->get<std::string>();
}

std::string requireString(const Json& object, const std::string& path, std::string_view key) {
    auto value = optionalString(object, path, key);
    if (!value) {
        fail(pointer(path, key), "missing (expected a string)");
    }
    return *value;
}

std::optional<int> optionalInt(const Json& object, const std::string& path, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number_integer()) {
        wrongType(*value, pointer(path, key), "an integer");
    }
    // Range is checked before get<int>, which would otherwise narrow silently. Values above the
    // int64 range are held as unsigned, hence the separate branch. 3000000000 fails as out of
    // range, and 1.0 fails the integer check as "got number".
    if (value->is_number_unsigned() ? value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())
                                    : (value->get<std::int64_t>() < std::numeric_limits<int>::min() ||
                                       value->get<std::int64_t>() > std::numeric_limits<int>::max())) {
        fail(pointer(path, key), "integer out of range");
    }
    return value->get<int>();
}

int requireInt(const Json& object, const std::string& path, std::string_view key) {
    auto value = optionalInt(object, path, key);
    if (!value) {
        fail(pointer(path, key), "missing (expected an integer)");
    }
    return *value;
}

std::optional<bool> optionalBool(const Json& object, const std::string& path, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_boolean()) {
        wrongType(*value, pointer(path, key), "a boolean");
    }
    return value->get<bool>();
}

std::optional<double> optionalNumber(const Json& object, const std::string& path, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (!value->is_number()) {
        wrongType(*value, pointer(path, key), "a number");
    }
    // Integers are accepted too, and are converted to double.
    return value->get<double>();
}

} // namespace quenbry::platform::sim::json

namespace quenbry::platform::sim {

// Tracks strings and escapes, so brackets inside strings do not count. Returns the byte offset of
// the opener that first exceeds kMaxJsonNesting. A surplus closer never takes depth below zero. It
// does not check that the text is valid JSON.
std::optional<std::size_t> excessNesting(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonNesting) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// Uses an explicit stack, so a deep value cannot exhaust the call stack. The root container is
// depth 1, matching how excessNesting counts its first opener. Scalars are skipped, so only
// containers are measured.
bool nestsTooDeep(const Json& value) {
    std::vector<std::pair<const Json*, std::size_t>> pending{{&value, 1}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        if (!at->is_structured()) {
            continue;
        }
        if (depth > kMaxJsonNesting) {
            return true;
        }
        for (const Json& child : *at) {
            pending.emplace_back(&child, depth + 1);
        }
    }
    return false;
}

} // namespace quenbry::platform::sim
