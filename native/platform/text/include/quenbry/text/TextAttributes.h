/*
 * Describes the attributes of one text run: optional font and link, underline and strikethrough
 * styles, an optional paragraph style, and a map from application keys to bool, integer or string
 * values. Typed lookups return a fallback when the key is missing or holds another type. Equality
 * compares every field, the custom map included.
 */
#pragma once

#include "quenbry/platform/FontCatalog.h"
#include "quenbry/text/ParagraphStyle.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quenbry::text {

// Value of an application-defined attribute key.
using AttributeValue = std::variant<bool, std::int64_t, std::string>;

inline constexpr int kUnderlineStyleSingle = 1;

// The attributes of one run: the standard ones as typed fields, the
// application's own keys in `custom`.
struct TextAttributes {
    std::optional<platform::Font> font;
    std::optional<std::string> link; // URL string
    int underlineStyle = 0;          // 0 = none, 1 = single
    int strikethroughStyle = 0;      // 0 = none, 1 = single
    std::optional<ParagraphStyle> paragraphStyle;
    // std::less<> lets find take a string_view without building a std::string.
    std::map<std::string, AttributeValue, std::less<>> custom;

    const AttributeValue* customValue(std::string_view key) const {
        const auto it = custom.find(key);
        return it == custom.end() ? nullptr : &it->second;
    }
    bool customBool(std::string_view key) const {
        const auto* v = customValue(key);
        return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
    }
    // No conversion between types: a key holding true returns `absent`, not 1.
    std::int64_t customInt(std::string_view key, std::int64_t absent = 0) const {
        const auto* v = customValue(key);
        return v && std::holds_alternative<std::int64_t>(*v) ? std::get<std::int64_t>(*v) : absent;
    }
    std::optional<std::string> customString(std::string_view key) const {
        const auto* v = customValue(key);
        if (v && std::holds_alternative<std::string>(*v)) {
            return std::get<std::string>(*v);
        }
        return std::nullopt;
    }

    // AttributedString merges neighbouring runs only when this holds, so a difference in any
    // field, even a custom value, keeps runs apart.
    bool operator==(const TextAttributes&) const = default;
};

} // namespace quenbry::text
