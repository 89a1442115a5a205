#pragma once

#include <string>
#include <string_view>

namespace quenbry::speech {

// Replaces every byte that does not start a well-formed UTF-8 sequence with
// U+FFFD, as reading a line of text does on the product's platform.
std::string repairUtf8(std::string_view bytes);

// Trims Unicode whitespace and line breaks (Z* categories, U+0009-U+000D,
// U+0085) at both ends.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

// Whether the text at `offset` begins with a code point that joins the
// preceding character (combining marks, joiners, variation selectors, emoji
// modifiers), so that `offset` is not a character boundary.
bool continuesCharacterAt(std::string_view text, std::size_t offset);

} // namespace quenbry::speech
