#pragma once

#include <cstdint>
#include <optional>

namespace quenbry::textinsertion {

// Ranges and counts come from other applications and may be anything; sums
// of them that do not fit count as no answer.
inline std::optional<std::int64_t> checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? std::nullopt : std::optional<std::int64_t>(sum);
}

inline std::optional<std::int64_t> checkedSub(std::int64_t a, std::int64_t b) {
    std::int64_t difference = 0;
    return __builtin_sub_overflow(a, b, &difference) ? std::nullopt : std::optional<std::int64_t>(difference);
}

} // namespace quenbry::textinsertion
