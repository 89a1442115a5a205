#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quenbry::platform::linuxos {

// AT-SPI counts text in characters (code points); the product counts UTF-16
// units. `text` is the element's whole text as UTF-16.

// The UTF-16 offset of a character offset; offsets past the end give the end.
std::int64_t utf16OffsetOfCharacter(std::u16string_view text, std::int64_t characterOffset);
// The character offset of a UTF-16 offset; none when the offset is negative,
// past the end or between the two halves of a surrogate pair.
std::optional<std::int64_t> characterOffsetOfUtf16(std::u16string_view text, std::int64_t utf16Offset);

} // namespace quenbry::platform::linuxos
