/*
 * Converts between nlohmann::json and AnyCodableValue by recursing through arrays and objects, and
 * reads typed fields out of payloads. fromJson picks one case per JSON type and folds every number
 * that is an exact int64 into the int case. toJson maps each case back and refuses non-finite
 * doubles. The field lookups return a pointer into the payload, or null when the key is absent or
 * holds another case.
 */
#include "Bridge/AnyCodableValue.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <stdexcept>

namespace quenbry::widget {

namespace {

// 2^63 is exactly representable as a double; every double below it (and at or
// above -2^63) with no fractional part fits an int64 exactly.
constexpr double kTwoTo63 = 9223372036854775808.0;

// Examples: 7.0 gives 7; 7.5, NaN and 1e19 (at or above 2^63) give none. -2^63 itself passes
// because the lower bound is inclusive.
std::optional<std::int64_t> exactInt(double d) {
    if (!std::isfinite(d) || std::trunc(d) != d || d < -kTwoTo63 || d >= kTwoTo63) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(d);
}

} // namespace

AnyCodableValue AnyCodableValue::fromJson(const nlohmann::json& json) {
    using Type = nlohmann::json::value_t;
    switch (json.type()) {
    case Type::null:
        return AnyCodableValue(Null{});
    case Type::boolean:
        return AnyCodableValue(json.get<bool>());
    case Type::number_integer:
        return AnyCodableValue(json.get<std::int64_t>());
    case Type::number_unsigned: {
        // Values up to INT64_MAX become ints. Larger ones become doubles and round, so
        // 18446744073709551615 becomes 2^64.
        const auto u = json.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) {
            return AnyCodableValue(static_cast<std::int64_t>(u));
        }
        return AnyCodableValue(static_cast<double>(u));
    }
    case Type::number_float: {
        const double d = json.get<double>();
        // "1e3" and "7.0" parse as floats but come out as the ints 1000 and 7.
        if (auto i = exactInt(d)) {
            return AnyCodableValue(*i);
        }
        return AnyCodableValue(d);
    }
    case Type::string:
        return AnyCodableValue(json.get<std::string>());
    case Type::array: {
        Array array;
        array.reserve(json.size());
        for (const auto& element : json) {
            array.push_back(fromJson(element));
        }
        return AnyCodableValue(std::move(array));
    }
    case Type::object: {
        Object object;
        for (const auto& [key, value] : json.items()) {
            object.emplace(key, fromJson(value));
        }
        return AnyCodableValue(std::move(object));
    }
    default:
        // The remaining JSON types, binary and discarded values, have no case here.
        throw std::runtime_error("AnyCodableValue: unsupported type");
    }
}

nlohmann::json AnyCodableValue::toJson() const {
    return std::visit(
        [](const auto& v) -> nlohmann::json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Null>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no literal for NaN or infinity, so such a value cannot be encoded.
                if (!std::isfinite(v)) {
                    throw std::runtime_error("AnyCodableValue: non-finite number cannot be encoded");
                }
                return v;
            } else if constexpr (std::is_same_v<T, Array>) {
                nlohmann::json array = nlohmann::json::array();
                for (const auto& element : v) {
                    array.push_back(element.toJson());
                }
                return array;
            } else if constexpr (std::is_same_v<T, Object>) {
                nlohmann::json object = nlohmann::json::object();
                for (const auto& [key, value] : v) {
                    object[key] = value.toJson();
                }
                return object;
            } else {
                // The string, int64 and bool cases convert directly.
                return v;
            }
        },
        value_);
}

const std::string* stringField(const Payload& payload, const std::string& key) {
    auto it = payload.find(key);
    // asString yields null for any other case, so a wrong-typed value and a missing key look the
    // same. The pointer stays valid only while the payload entry does.
    return it == payload.end() ? nullptr : it->second.asString();
}

const bool* boolField(const Payload& payload, const std::string& key) {
    auto it = payload.find(key);
    return it == payload.end() ? nullptr : it->second.asBool();
}

const std::int64_t* intField(const Payload& payload, const std::string& key) {
    auto it = payload.find(key);
    return it == payload.end() ? nullptr : it->second.asInt();
}

} // namespace quenbry::widget
