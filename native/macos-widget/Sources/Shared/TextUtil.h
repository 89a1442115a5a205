#pragma once

#include <string>
#include <string_view>

namespace quenbry::widget {

// Trims white space and line breaks (ASCII and the Unicode space and
// line-separator characters) from both ends of UTF-8 text.
std::string trimWhitespace(std::string_view text);

std::string toLowerAscii(std::string_view text);

} // namespace quenbry::widget
