/*
 * Repairs ill-formed UTF-8 by handing the bytes to the shared sanitizer, and tells whether an
 * offset is a character boundary by decoding the one code point that starts there and testing it
 * against a fixed set of ranges.
 */
#include "UnicodeText.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::speech {

namespace {

bool isExtender(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           c == 0x200C || c == 0x200D || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
           (c >= 0xE0100 && c <= 0xE01EF);
}

} // namespace

std::string repairUtf8(std::string_view bytes) { return quenbry::text::utf8::sanitized(bytes); }

bool continuesCharacterAt(std::string_view text, std::size_t offset) {
    // An offset at or past the end is always a boundary.
    if (offset >= text.size()) {
        return false;
    }
    const quenbry::text::utf8::Decoded d = quenbry::text::utf8::decode(text, offset);
    // A sequence that does not decode counts as a boundary.
    return d.valid && isExtender(d.codePoint);
}

} // namespace quenbry::speech
