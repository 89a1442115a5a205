/*
 * Decodes, encodes, validates and measures UTF-8 text. Every scanning routine here advances by the
 * length that decode returns, so invalid input is counted and replaced the same way throughout.
 * Each ill-formed prefix counts as one code point.
 */
#include "quenbry/text/Utf8.h"

namespace quenbry::text::utf8 {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

// The offset must lie inside text. On failure, the returned length covers only the bytes that
// still formed a valid prefix, so the byte that broke the sequence is decoded again by the next
// call.
Decoded decode(std::string_view text, std::size_t offset) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(offset);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    std::size_t need = 0;
    char32_t cp = 0;
    // Bounds of the second byte rule out overlongs, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1; cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2; cp = lead & 0x0F;
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3; cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return {kReplacementCharacter, 1, false};
    }
    std::size_t i = 1;
    // Example: for C3 A9, cp starts at 0x03, and (0x03 << 6) | 0x29 gives U+00E9 with length 2.
    for (; i <= need; ++i) {
        if (offset + i >= text.size()) {
            return {kReplacementCharacter, i, false};
        }
        const unsigned char b = byteAt(offset + i);
        const bool inRange = i == 1 ? (b >= lo && b <= hi) : isContinuation(b);
        if (!inRange) {
            return {kReplacementCharacter, i, false};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, need + 1, true};
}

// Returns the code point that ends exactly at offset, or 0 at the start of text, looking back at
// most four bytes. If the sequence found does not end at offset, as with a stray continuation
// byte, the result is the replacement character.
char32_t decodeBefore(std::string_view text, std::size_t offset) {
    if (offset == 0) {
        return 0;
    }
    std::size_t start = offset - 1;
    while (start > 0 && offset - start < 4 && isContinuation(static_cast<unsigned char>(text[start]))) {
        --start;
    }
    const Decoded d = decode(text, start);
    return start + d.length == offset ? d.codePoint : kReplacementCharacter;
}

void append(std::string& out, char32_t cp) {
    // Values above U+10FFFF and surrogates cannot be encoded, so the replacement character is
    // written instead.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = kReplacementCharacter;
    }
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isValid(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const Decoded d = decode(text, i);
        if (!d.valid) {
            return false;
        }
        i += d.length;
    }
    return true;
}

// Valid sequences are copied byte for byte; each failed decode writes one replacement character
// and skips the bytes it consumed.
std::string sanitized(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode(text, i);
        if (d.valid) {
            out.append(text.substr(i, d.length));
        } else {
            append(out, kReplacementCharacter);
        }
        i += d.length;
    }
    return out;
}

// Counts units the way fromUtf8 writes them: two for code points above U+FFFF and one for
// everything else, replacements included.
std::size_t utf16Length(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const Decoded d = decode(text, i);
        units += d.codePoint > 0xFFFF ? 2 : 1;
        i += d.length;
    }
    return units;
}

// Cuts at maxBytes without splitting a sequence. text[end] is the first byte left out, and while
// it is a continuation byte the cut moves back; e.g. C3 A9 with maxBytes 1 gives an empty view.
std::string_view prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    while (end > 0 && isContinuation(static_cast<unsigned char>(text[end]))) {
        --end;
    }
    return text.substr(0, end);
}

// Each invalid run counts as one code point, matching decode's lengths.
std::size_t codePointCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        i += decode(text, i).length;
    }
    return count;
}

// A count larger than the number of code points returns the whole text.
std::string_view prefixCodePoints(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size() && seen < count; ++seen) {
        end += decode(text, end).length;
    }
    return text.substr(0, end);
}

} // namespace quenbry::text::utf8
