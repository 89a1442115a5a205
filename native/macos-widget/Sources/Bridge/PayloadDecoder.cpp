/*
 * Decodes typed fields out of a keyed payload for `PayloadDecoder`. Every typed accessor first
 * calls `required` or `optional` to look the key up, then checks which case the `AnyCodableValue`
 * holds. When the case is wrong, `mismatch` throws a `DecodingError` that carries the key path and
 * the case actually found. `mismatch` is `[[noreturn]]`, so an accessor that ends in it never
 * falls off its end. `keyPath` prefixes the decoder's own path, which lets errors from nested
 * decoders name the full route to the failing field.
 */
#include "Bridge/PayloadDecoder.h"

#include <cmath>

namespace quenbry::widget {

namespace {

// Tests the cases in a fixed order and names the first one that matches, so a value holding none
// of them is reported as "null".
std::string_view caseName(const AnyCodableValue& v) {
    if (v.asString()) return "string";
    if (v.asInt()) return "int";
    if (v.asDouble()) return "double";
    if (v.asBool()) return "bool";
    if (v.asArray()) return "array";
    if (v.asObject()) return "object";
    return "null";
}

// Widens an int to double so that number fields accept both cases. Any other case gives nullopt,
// which callers turn into an error.
std::optional<double> asNumber(const AnyCodableValue& v) {
    if (const auto* i = v.asInt()) {
        return static_cast<double>(*i);
    }
    if (const auto* d = v.asDouble()) {
        return *d;
    }
    return std::nullopt;
}

} // namespace

// Quotes each key and joins it to the path with a dot. With path_ `"items"[2]` and key `name`, the
// result is `"items"[2]."name"`. At top level, where the path is empty, it is just `"name"`.
std::string PayloadDecoder::keyPath(const std::string& key) const {
    return path_.empty() ? "\"" + key + "\"" : path_ + ".\"" + key + "\"";
}

void PayloadDecoder::mismatch(const std::string& key, std::string_view expected, const AnyCodableValue& found) const {
    throw DecodingError(keyPath(key) + ": expected " + std::string(expected) + ", found " + std::string(caseName(found)));
}

// A missing key and an explicit null both throw, with different messages. The returned pointer
// points into payload_ and stays valid only while that payload does.
const AnyCodableValue* PayloadDecoder::required(const std::string& key) const {
    auto it = payload_.find(key);
    if (it == payload_.end()) {
        throw DecodingError(keyPath(key) + ": key not found");
    }
    if (it->second.isNull()) {
        throw DecodingError(keyPath(key) + ": expected a value, found null");
    }
    return &it->second;
}

// A missing key and a null both come back as nullptr, so optional accessors treat the two the same
// way.
const AnyCodableValue* PayloadDecoder::optional(const std::string& key) const {
    auto it = payload_.find(key);
    if (it == payload_.end() || it->second.isNull()) {
        return nullptr;
    }
    return &it->second;
}

std::string PayloadDecoder::requiredString(const std::string& key) const {
    const AnyCodableValue* v = required(key);
    if (const auto* s = v->asString()) {
        return *s;
    }
    mismatch(key, "string", *v);
}

std::optional<std::string> PayloadDecoder::optionalString(const std::string& key) const {
    const AnyCodableValue* v = optional(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* s = v->asString()) {
        return *s;
    }
    mismatch(key, "string", *v);
}

bool PayloadDecoder::requiredBool(const std::string& key) const {
    const AnyCodableValue* v = required(key);
    if (const auto* b = v->asBool()) {
        return *b;
    }
    mismatch(key, "bool", *v);
}

std::optional<bool> PayloadDecoder::optionalBool(const std::string& key) const {
    const AnyCodableValue* v = optional(key);
    if (!v) {
        return std::nullopt;
    }
    if (const auto* b = v->asBool()) {
        return *b;
    }
    mismatch(key, "bool", *v);
}

double PayloadDecoder::requiredDouble(const std::string& key) const {
    const AnyCodableValue* v = required(key);
    // Accepts int as well as double, so a stored 3 decodes as 3.0.
    if (auto d = asNumber(*v)) {
        return *d;
    }
    mismatch(key, "number", *v);
}

std::optional<std::int64_t> PayloadDecoder::optionalInt(const std::string& key) const {
    const AnyCodableValue* v = optional(key);
    if (!v) {
        return std::nullopt;
    }
    // Exact integers arrive as the int case already (1500.0 included); a
    // double here has a fractional part or is out of range.
    if (const auto* i = v->asInt()) {
        return *i;
    }
    mismatch(key, "integer", *v);
}

// Checks the container first, then each element in turn. The first element that is not a number
// throws with its index, for example `"weights"[3]: expected number, found string`. An empty array
// decodes to an empty vector.
std::vector<double> PayloadDecoder::requiredDoubleArray(const std::string& key) const {
    const AnyCodableValue* v = required(key);
    const auto* array = v->asArray();
    if (!array) {
        mismatch(key, "array", *v);
    }
    std::vector<double> out;
    out.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
        auto d = asNumber((*array)[i]);
        if (!d) {
            throw DecodingError(keyPath(key) + "[" + std::to_string(i) + "]: expected number, found " +
                                std::string(caseName((*array)[i])));
        }
        out.push_back(*d);
    }
    return out;
}

} // namespace quenbry::widget
