/*
 * Converts float samples to 16-bit for the decoder, resizing out to match in.
 */
#include "SampleConversion.h"

#include <cmath>

namespace quenbry::platform::linuxos {

void floatToInt16(std::span<const float> in, std::vector<std::int16_t>& out) {
    out.resize(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        float x = in[i];
        if (std::isnan(x)) {
            x = 0.0f;
        }
        x = x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
        // lrint rounds in the current mode. For example, 0.5 gives 16383.5, which becomes 16384;
        // 1.0 gives 32767 and -1.0 gives -32767.
        out[i] = static_cast<std::int16_t>(std::lrint(x * 32767.0f));
    }
}

} // namespace quenbry::platform::linuxos
