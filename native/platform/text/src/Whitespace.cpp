/*
 * Classifies Unicode whitespace and trims it from both ends of UTF-8 text. The result is a view
 * into the input.
 */
#include "quenbry/text/Whitespace.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::text {

bool isWhitespaceOrNewline(char32_t c) {
    // This set is exactly the code points of the Unicode White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const utf8::Decoded d = utf8::decode(text, begin);
        // Trimming stops at the first invalid sequence, which is kept.
        if (!d.valid || !isWhitespaceOrNewline(d.codePoint)) {
            break;
        }
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Step back to the start of the last code point (at most 4 bytes).
        std::size_t start = end - 1;
        // The backward scan never passes begin, so the leading and trailing trims cannot overlap.
        while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        const utf8::Decoded d = utf8::decode(text, start);
        // If the decoded length does not equal the bytes scanned, the tail is not one whole code
        // point, so trimming stops there.
        if (!d.valid || d.length != end - start || !isWhitespaceOrNewline(d.codePoint)) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace quenbry::text
