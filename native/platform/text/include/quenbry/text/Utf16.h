#pragma once

#include <string>
#include <string_view>

namespace quenbry::text::utf16 {

// UTF-8 to UTF-16; ill-formed UTF-8 becomes U+FFFD.
std::u16string fromUtf8(std::string_view text);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD (so a range cut
// through a surrogate pair still converts).
std::string toUtf8(std::u16string_view text);

} // namespace quenbry::text::utf16
