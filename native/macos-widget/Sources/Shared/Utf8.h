#pragma once

#include <cstddef>
#include <string_view>

namespace quenbry::widget {

// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// The first `count` code points of valid UTF-8 text.
std::string_view prefixCodePoints(std::string_view text, std::size_t count);

// Number of code points of valid UTF-8 text.
std::size_t codePointCount(std::string_view text);

} // namespace quenbry::widget
