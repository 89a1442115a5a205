/*
 * Byte-level UTF-8 helpers: a strict validator, plus two counters that treat any byte not of the
 * form 10xxxxxx as the start of a code point.
 */
#include "Shared/Utf8.h"

namespace quenbry::widget {

bool isValidUtf8(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        // lo and hi bound only the second byte, and the lead byte narrows them. For example, E0
        // requires A0..BF, which rejects three-byte forms below U+0800.
        unsigned char lo = 0x80, hi = 0xBF;
        // C0 and C1 fall through to the else branch, because they could only start overlong
        // two-byte forms.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;      // no overlong forms
            if (c == 0xED) hi = 0x9F;      // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;      // nothing above U+10FFFF
        } else {
            return false;
        }
        // The length is checked before indexing, so a lead byte near the end of the input is
        // rejected rather than read past.
        if (i + len > n || s[i + 1] < lo || s[i + 1] > hi) {
            return false;
        }
        for (std::size_t k = 2; k < len; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) {
                return false;
            }
        }
        i += len;
    }
    return true;
}

std::string_view prefixCodePoints(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    // Each step consumes one lead byte and then its continuation bytes. For "aé" with count 1 the
    // result is "a"; a count beyond the text returns all of it.
    for (std::size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            ++i;
        }
    }
    return text.substr(0, i);
}

std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace quenbry::widget
