#pragma once

#include <string>
#include <string_view>

#include "quenbry/text/Whitespace.h"

namespace quenbry::widget {

// Trims white space and line breaks from both ends of UTF-8 text.
inline std::string trimWhitespace(std::string_view text) { return std::string(quenbry::text::trimWhitespaceAndNewlines(text)); }

std::string toLowerAscii(std::string_view text);

} // namespace quenbry::widget
