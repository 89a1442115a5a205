/*
 * Expands a list-marker template by replacing placeholder tokens with the item number or a fixed
 * bullet glyph.
 */
#include "quenbry/text/ParagraphStyle.h"

namespace quenbry::text {

std::string TextList::marker(int itemNumber) const {
    std::string out = markerFormat_;
    const auto replace = [&](const std::string& token, const std::string& value) {
        // The search resumes after the inserted value, so a value that contains the token is not
        // scanned again.
        for (auto pos = out.find(token); pos != std::string::npos; pos = out.find(token, pos + value.size())) {
            out.replace(pos, token.size(), value);
        }
    };
    replace("{decimal}", std::to_string(itemNumber));
    replace("{disc}", "\xE2\x80\xA2"); // U+2022 BULLET
    replace("{hyphen}", "\xE2\x81\x83"); // U+2043 HYPHEN BULLET
    return out;
}

} // namespace quenbry::text
