#pragma once

#include <string_view>

namespace quenbry::text {

// White space and line breaks: the space separators (Zs), U+0009-U+000D,
// U+0085 and the line and paragraph separators.
bool isWhitespaceOrNewline(char32_t codePoint);

// `text` without white space and line breaks at either end. Ill-formed
// UTF-8 is never trimmed.
std::string_view trimWhitespaceAndNewlines(std::string_view text);

} // namespace quenbry::text
