#pragma once

#include <string>
#include <string_view>

#include "quenbry/text/Whitespace.h"

namespace quenbry::speech {

// Replaces every ill-formed UTF-8 sequence with U+FFFD, as reading a line of
// text does on the product's platform.
std::string repairUtf8(std::string_view bytes);

using quenbry::text::trimWhitespaceAndNewlines;

// Whether the text at `offset` begins with a code point that joins the
// preceding character (combining marks, joiners, variation selectors, emoji
// modifiers), so that `offset` is not a character boundary.
bool continuesCharacterAt(std::string_view text, std::size_t offset);

} // namespace quenbry::speech
