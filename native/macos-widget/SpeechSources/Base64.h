#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quenbry::speech {

// Strict standard-alphabet base64 (RFC 4648): the length is a multiple of 4,
// "=" appears only as one or two final padding characters, the bits under the
// padding are zero, and no other character (whitespace included) is accepted.
// Returns the bytes, or nothing when the text is not such base64.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

} // namespace quenbry::speech
