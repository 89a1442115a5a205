#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quenbry::speech::testing {

// Speaks `phrase` with flite (a voice this model hears like natural speech)
// and converts it with sox to the helper's input: 16 kHz mono float32.
// `padToSeconds` pads with silence up to that length. Files go to `dir`.
// Empty on failure.
std::vector<float> spokenAudio(const std::string& dir, const std::string& phrase, double padToSeconds = 0,
                               const std::string& voice = "slt");

// Standard base64 with padding, for "append-audio" chunks.
std::string encodeBase64(const void* data, std::size_t size);

} // namespace quenbry::speech::testing
