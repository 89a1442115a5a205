/*
 * Converts between UTF-8 and UTF-16 strings. utf8::decode and utf8::append do the byte-level work,
 * and invalid input becomes the replacement character in both directions.
 */
#include "quenbry/text/Utf16.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::text::utf16 {

std::u16string fromUtf8(std::string_view text) {
    std::u16string out;
    // A UTF-8 code point never takes fewer bytes than it takes UTF-16 units, so this reservation
    // is always enough.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode(text, i);
        if (d.codePoint > 0xFFFF) {
            // Code points above U+FFFF are split into a surrogate pair; e.g. U+1F600 gives v =
            // 0xF600, a high unit of 0xD83D and a low unit of 0xDE00.
            const char32_t v = d.codePoint - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(d.codePoint));
        }
        i += d.length;
    }
    return out;
}

std::string toUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        char32_t codePoint = unit;
        // A high surrogate joins a low surrogate that directly follows it; an unpaired high or low
        // surrogate becomes the replacement character.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else {
                codePoint = utf8::kReplacementCharacter;
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            codePoint = utf8::kReplacementCharacter;
        }
        utf8::append(out, codePoint);
    }
    return out;
}

} // namespace quenbry::text::utf16
