#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quenbry::platform::linuxos {

// Float samples in [-1, 1] to the decoder's 16-bit input: clamped, rounded;
// NaN becomes silence.
void floatToInt16(std::span<const float> in, std::vector<std::int16_t>& out);

} // namespace quenbry::platform::linuxos
