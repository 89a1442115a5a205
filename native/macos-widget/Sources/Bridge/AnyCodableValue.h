#pragma once

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quenbry::widget {

// A JSON value with the bridge's seven cases, in their decoding precedence:
// string, int, double, bool, array, object, null. A number that is an exact
// 64-bit signed integer (7, 7.0, 1e3) decodes as int; any other number as
// double.
class AnyCodableValue {
public:
    using Array = std::vector<AnyCodableValue>;
    using Object = std::map<std::string, AnyCodableValue>;
    struct Null {
        bool operator==(const Null&) const = default;
    };

    AnyCodableValue() : value_(Null{}) {}
    AnyCodableValue(std::string s) : value_(std::move(s)) {}
    AnyCodableValue(const char* s) : value_(std::string(s)) {}
    AnyCodableValue(std::int64_t i) : value_(i) {}
    AnyCodableValue(int i) : value_(static_cast<std::int64_t>(i)) {}
    AnyCodableValue(double d) : value_(d) {}
    AnyCodableValue(bool b) : value_(b) {}
    AnyCodableValue(Array a) : value_(std::move(a)) {}
    AnyCodableValue(Object o) : value_(std::move(o)) {}
    AnyCodableValue(Null n) : value_(n) {}

    bool isNull() const { return std::holds_alternative<Null>(value_); }
    const std::string* asString() const { return std::get_if<std::string>(&value_); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&value_); }
    const double* asDouble() const { return std::get_if<double>(&value_); }
    const bool* asBool() const { return std::get_if<bool>(&value_); }
    const Array* asArray() const { return std::get_if<Array>(&value_); }
    const Object* asObject() const { return std::get_if<Object>(&value_); }

    bool operator==(const AnyCodableValue& other) const = default;

    // Throws std::runtime_error("AnyCodableValue: unsupported type") for a
    // value that fits no case.
    static AnyCodableValue fromJson(const nlohmann::json& json);
    // Throws std::runtime_error for a double that JSON cannot represent.
    nlohmann::json toJson() const;

private:
    std::variant<std::string, std::int64_t, double, bool, Array, Object, Null> value_;
};

using Payload = AnyCodableValue::Object;

// Field lookups by key and case: a value of another case counts as absent.
const std::string* stringField(const Payload& payload, const std::string& key);
const bool* boolField(const Payload& payload, const std::string& key);
const std::int64_t* intField(const Payload& payload, const std::string& key);

} // namespace quenbry::widget
