/*
 * Converts between character offsets and UTF-16 unit offsets. A surrogate pair counts as one
 * character, and so does an unpaired surrogate.
 */
#include "CharacterOffsets.h"

namespace quenbry::platform::linuxos {

namespace {
bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Units the character starting at `index` takes (an unpaired surrogate is one character).
std::size_t unitsAt(std::u16string_view text, std::size_t index) {
    return isHighSurrogate(text[index]) && index + 1 < text.size() && isLowSurrogate(text[index + 1]) ? 2 : 1;
}
} // namespace

std::int64_t utf16OffsetOfCharacter(std::u16string_view text, std::int64_t characterOffset) {
    std::size_t index = 0;
    // Offsets past the end stop at the text size, and a negative offset gives 0: for "a😀", offset
    // 5 gives 3.
    for (std::int64_t c = 0; c < characterOffset && index < text.size(); ++c) {
        index += unitsAt(text, index);
    }
    return static_cast<std::int64_t>(index);
}

std::optional<std::int64_t> characterOffsetOfUtf16(std::u16string_view text, std::int64_t utf16Offset) {
    if (utf16Offset < 0 || utf16Offset > static_cast<std::int64_t>(text.size())) {
        return std::nullopt;
    }
    const auto target = static_cast<std::size_t>(utf16Offset);
    std::size_t index = 0;
    std::int64_t characters = 0;
    while (index < target) {
        index += unitsAt(text, index);
        ++characters;
    }
    // The index overshoots when the target falls inside a pair: for "😀", target 1 ends at index 2
    // and gives none.
    if (index != target) {
        return std::nullopt;
    }
    return characters;
}

} // namespace quenbry::platform::linuxos
