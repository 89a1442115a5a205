/*
 * Declares `DecodingError` and `PayloadDecoder`, a reader that holds a reference to one payload
 * object and the key path that leads to it. The scalar accessors are defined out of line. The
 * templates for nested object arrays and enumerations are built here on the private
 * `required`/`optional` lookups, `objectArray` and `enumValue`. `objectArray` creates a child
 * decoder for each array element, passing down the element's path, so errors at any depth carry
 * the full path. A decoder keeps only a reference, so it must not outlive the payload it was
 * given, and neither must the child decoders it creates.
 */
#pragma once

#include "Bridge/AnyCodableValue.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenbry::widget {

// Inherits the `runtime_error` constructors, so each error is just a message that begins with the
// key path.
struct DecodingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Strict keyed decoding of one payload object into a record:
// - required: present, not null, of the field's type;
// - optional: missing or null means not given; another type fails;
// - enumerations take only their exact raw strings;
// - integer fields take numbers that are exact integers; floating fields take
//   integers too.
// Every failure throws DecodingError naming the key path.
class PayloadDecoder {
public:
    // `path` is the prefix for error messages and is empty at top level. The payload is held by
    // reference, not copied.
    explicit PayloadDecoder(const Payload& payload, std::string path = "") : payload_(payload), path_(std::move(path)) {}

    std::string requiredString(const std::string& key) const;
    std::optional<std::string> optionalString(const std::string& key) const;
    bool requiredBool(const std::string& key) const;
    std::optional<bool> optionalBool(const std::string& key) const;
    double requiredDouble(const std::string& key) const;
    std::optional<std::int64_t> optionalInt(const std::string& key) const;
    std::vector<double> requiredDoubleArray(const std::string& key) const;

    // Nested objects: `decode` is called with a decoder for each element.
    template <typename T, typename Fn>
    std::vector<T> requiredObjectArray(const std::string& key, Fn decode) const {
        // A missing key or a null fails in `required` before the array check, unlike the optional
        // form below.
        return objectArray<T>(key, *required(key), decode);
    }
    template <typename T, typename Fn>
    std::optional<std::vector<T>> optionalObjectArray(const std::string& key, Fn decode) const {
        const AnyCodableValue* v = optional(key);
        if (!v) {
            return std::nullopt;
        }
        return objectArray<T>(key, *v, decode);
    }

    // `table` pairs each enumerator with its exact raw string, and `type` is used only in the
    // error text. The value must first pass `requiredString`, so a non-string fails as a type
    // mismatch before any table lookup happens.
    template <typename E, std::size_t N>
    E requiredEnum(const std::string& key, const std::pair<E, std::string_view> (&table)[N], std::string_view type) const {
        return enumValue(key, requiredString(key), table, type);
    }
    template <typename E, std::size_t N>
    std::optional<E> optionalEnum(const std::string& key, const std::pair<E, std::string_view> (&table)[N],
                                  std::string_view type) const {
        // A missing key or a null gives nullopt. A present string that is not in the table still
        // throws.
        auto raw = optionalString(key);
        if (!raw) {
            return std::nullopt;
        }
        return enumValue(key, *raw, table, type);
    }

private:
    const AnyCodableValue* required(const std::string& key) const;
    const AnyCodableValue* optional(const std::string& key) const;
    std::string keyPath(const std::string& key) const;
    [[noreturn]] void mismatch(const std::string& key, std::string_view expected, const AnyCodableValue& found) const;

    template <typename T, typename Fn>
    std::vector<T> objectArray(const std::string& key, const AnyCodableValue& value, Fn decode) const {
        const auto* array = value.asArray();
        if (!array) {
            mismatch(key, "array", value);
        }
        std::vector<T> out;
        out.reserve(array->size());
        for (std::size_t i = 0; i < array->size(); ++i) {
            // Built before the element is checked, for example `"items"[2]`. It becomes the child
            // decoder's path, so a nested key reads `"items"[2]."name"`.
            const std::string elementPath = keyPath(key) + "[" + std::to_string(i) + "]";
            const auto* object = (*array)[i].asObject();
            if (!object) {
                throw DecodingError(elementPath + ": expected object");
            }
            // The child decoder refers to the element object inside this payload. `decode` returns
            // the T that is appended, and any `DecodingError` it throws ends the whole array
            // decode.
            out.push_back(decode(PayloadDecoder(*object, elementPath)));
        }
        return out;
    }

    template <typename E, std::size_t N>
    E enumValue(const std::string& key, const std::string& raw, const std::pair<E, std::string_view> (&table)[N],
                std::string_view type) const {
        // A linear scan, compared case-sensitively. If a raw string appears twice in the table,
        // the first entry wins.
        for (const auto& [value, name] : table) {
            if (name == raw) {
                return value;
            }
        }
        // With key `mode`, type `Mode` and raw `fast`, the message reads `"mode": cannot
        // initialize Mode from invalid string value "fast"`.
        throw DecodingError(keyPath(key) + ": cannot initialize " + std::string(type) + " from invalid string value \"" +
                            raw + "\"");
    }

    const Payload& payload_;
    std::string path_;
};

} // namespace quenbry::widget
