/*
 * Supplies the samples a simulated microphone hears and loads WAV recordings for it. sample maps
 * an absolute index to a value for each signal kind, so a capture only has to keep a running
 * position. readMicrophoneWav checks the path, reads the file under a size bound, then walks its
 * RIFF chunks, requiring an acceptable format chunk before the data chunk it decodes.
 */
#include "quenbry/platform/sim/SimMicrophones.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <fstream>
#include <iterator>
#include <numbers>

namespace quenbry::platform::sim {

std::int16_t MicrophoneSignal::sample(std::uint64_t index) const {
    switch (kind) {
    case Kind::recording:
        // Past the end of the recording, or with no samples loaded, the signal is silence.
        return samples && index < samples->size() ? (*samples)[index] : 0;
    // Index 65,537 gives 1; index 32,768 becomes -32,768 through the unsigned cast.
    case Kind::ramp:
        // Every value once per 65,536 samples: a lost or repeated sample shows.
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(index & 0xFFFF));
    case Kind::sine: {
        // Time comes from the index at 16,000 samples per second, so index 4,000 is 0.25 s; with
        // amplitude 0.5 the peak rounds to 16,384.
        const double t = static_cast<double>(index) / 16000.0;
        return static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * frequency * t)));
    }
    case Kind::silence:
        break;
    }
    return 0;
}

namespace {

std::uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
std::uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

} // namespace

std::vector<std::int16_t> readMicrophoneWav(const std::string& file, const std::string& path) {
    // A directory or a device (/dev/zero) would throw or read without end.
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error || !std::filesystem::exists(status)) {
        json::fail(path, "cannot read " + file);
    }
    if (!std::filesystem::is_regular_file(status)) {
        json::fail(path, file + " is not a regular file");
    }
    const auto tooLarge = [&] {
        json::fail(path, file + " is larger than " + std::to_string(kMaxMicrophoneWavBytes) + " bytes");
    };
    const auto fileSize = std::filesystem::file_size(file, error);
    if (!error && fileSize > kMaxMicrophoneWavBytes) {
        tooLarge();
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        json::fail(path, "cannot read " + file);
    }
    // Read one byte more than expected (up to the bound), so a file that
    // grew past the bound since is refused too.
    const auto expected = error ? kMaxMicrophoneWavBytes : fileSize;
    // For a 100-byte file this reads 101 bytes, gcount is 100 and end of file skips the loop; if
    // the file grew, the loop appends 64 KiB pieces until end of file or the bound is passed.
    std::string bytes(static_cast<std::size_t>(expected) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    while (in && bytes.size() <= kMaxMicrophoneWavBytes) {
        char more[65536];
        in.read(more, sizeof more);
        bytes.append(more, static_cast<std::size_t>(in.gcount()));
    }
    if (bytes.size() > kMaxMicrophoneWavBytes) {
        tooLarge();
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        json::fail(path, file + " is not a WAV file");
    }
    bool formatOk = false;
    bool sawFormat = false;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string id = bytes.substr(at, 4);
        const std::uint32_t size = le32(bytes.data() + at + 4);
        const std::size_t body = at + 8;
        // Subtracting avoids overflow from a huge declared size; body never exceeds bytes.size()
        // because of the loop condition.
        if (size > bytes.size() - body) {
            json::fail(path, file + ": truncated chunk " + id);
        }
        if (id == "fmt " && size >= 16) {
            sawFormat = true;
            const char* f = bytes.data() + body;
            // Format body offsets: tag 1 (PCM) at 0, channel count at 2, sample rate at 4, bits
            // per sample at 14.
            formatOk = le16(f) == 1 && le16(f + 2) == 1 && le32(f + 4) == 16000 && le16(f + 14) == 16;
        } else if (id == "data") {
            // A data chunk before any format chunk, or after an unacceptable one, ends the walk
            // and reaches the format error.
            if (!sawFormat || !formatOk) {
                break;
            }
            std::vector<std::int16_t> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                samples[i] = static_cast<std::int16_t>(le16(bytes.data() + body + 2 * i));
            }
            return samples;
        }
        // Chunks are padded to even length: a 17-byte chunk at offset 12 puts the next one at 38.
        at = body + size + (size & 1);
    }
    json::fail(path, file + ": expected 16-bit PCM, mono, 16000 Hz");
}

} // namespace quenbry::platform::sim
