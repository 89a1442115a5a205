#include "Shared/TextUtil.h"

#include <array>
#include <cctype>

namespace quenbry::widget {

namespace {

// UTF-8 encodings of the non-ASCII white space and line-break characters.
constexpr std::array<std::string_view, 17> kUnicodeSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE3\x80\x80"};
constexpr std::array<std::string_view, 2> kMoreSpaces = {"\xE2\x80\xAF", "\xE2\x81\x9F"};

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t spaceAtStart(std::string_view s) {
    if (s.empty()) return 0;
    if (isAsciiSpace(s.front())) return 1;
    for (auto sp : kUnicodeSpaces) if (s.starts_with(sp)) return sp.size();
    for (auto sp : kMoreSpaces) if (s.starts_with(sp)) return sp.size();
    return 0;
}

std::size_t spaceAtEnd(std::string_view s) {
    if (s.empty()) return 0;
    if (isAsciiSpace(s.back())) return 1;
    for (auto sp : kUnicodeSpaces) if (s.ends_with(sp)) return sp.size();
    for (auto sp : kMoreSpaces) if (s.ends_with(sp)) return sp.size();
    return 0;
}

} // namespace

std::string trimWhitespace(std::string_view text) {
    while (std::size_t n = spaceAtStart(text)) text.remove_prefix(n);
    while (std::size_t n = spaceAtEnd(text)) text.remove_suffix(n);
    return std::string(text);
}

std::string toLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

} // namespace quenbry::widget
