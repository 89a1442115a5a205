/*
 * Lowercases ASCII letters one byte at a time.
 */
#include "Shared/TextUtil.h"

#include <cctype>

namespace quenbry::widget {

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps bytes above 0x7F a valid argument to std::tolower.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace quenbry::widget
