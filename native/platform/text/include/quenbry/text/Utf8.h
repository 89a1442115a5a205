#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quenbry::text::utf8 {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// One decoded character: its code point and how many bytes it took. An
// ill-formed sequence decodes as U+FFFD over its maximal valid prefix (at
// least one byte), so decoding always makes progress.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

Decoded decode(std::string_view text, std::size_t offset);
// The code point that ends just before `offset` (a character boundary).
char32_t decodeBefore(std::string_view text, std::size_t offset);
void append(std::string& out, char32_t codePoint);

bool isValid(std::string_view text);
// `text` with every ill-formed sequence replaced by U+FFFD.
std::string sanitized(std::string_view text);

// Length in UTF-16 code units, the unit the product's ranges count in.
std::size_t utf16Length(std::string_view text);
// The longest prefix of at most `maxBytes` bytes that ends on a character boundary.
std::string_view prefix(std::string_view text, std::size_t maxBytes);

// Counting in characters (code points); an ill-formed sequence counts as the
// one U+FFFD it decodes to.
std::size_t codePointCount(std::string_view text);
std::string_view prefixCodePoints(std::string_view text, std::size_t count);

} // namespace quenbry::text::utf8
