// Normalising the texts a capture reports.
#include "ScreenContext.h"

#include "quenbry/text/Utf16.h"
#include "quenbry/text/Whitespace.h"

namespace quenbry::ax {

std::string normalizeContextText(std::string_view text, std::int32_t max) {
    const std::u16string units = text::utf16::fromUtf8(text);
    std::u16string joined;
    joined.reserve(units.size());
    bool pendingSpace = false;
    for (char16_t unit : units) {
        // Every white space and line-break character lies in the BMP, so a
        // surrogate is never one.
        if (text::isWhitespaceOrNewline(unit)) {
            pendingSpace = !joined.empty();
            continue;
        }
        if (pendingSpace) {
            joined.push_back(u' ');
            pendingSpace = false;
        }
        joined.push_back(unit);
    }
    if (max > 0 && joined.size() > static_cast<std::size_t>(max)) {
        std::size_t keep = static_cast<std::size_t>(max);
        if (joined[keep - 1] >= 0xD800 && joined[keep - 1] <= 0xDBFF) {
            --keep; // never leave half of a surrogate pair
        }
        joined.resize(keep);
        joined.push_back(u'\u2026');
    }
    return text::utf16::toUtf8(joined);
}

} // namespace quenbry::ax
