#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quenbry::speech::testing {

// Speaks `phrase` with espeak-ng and converts it with sox to the helper's
// input: 16 kHz mono float32, with a little white noise mixed in (the model
// hears synthetic speech better with some). `padToSeconds` pads with silence
// (plus noise) up to that length. Files go to `dir`. Empty on failure.
std::vector<float> spokenAudio(const std::string& dir, const std::string& phrase, double padToSeconds = 0);

// Standard base64 with padding, for "append-audio" chunks.
std::string encodeBase64(const void* data, std::size_t size);

} // namespace quenbry::speech::testing
