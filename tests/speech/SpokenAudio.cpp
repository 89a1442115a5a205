/*
 * Produces test audio and its wire encoding. spokenAudio runs flite and then sox through the
 * shell, writing intermediate files into the given directory, and reads the raw float32 file back
 * into memory. encodeBase64 turns any byte buffer into padded standard base64 for "append-audio"
 * lines.
 */
#include "SpokenAudio.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quenbry::speech::testing {

namespace {

// Output of both streams is discarded. The command counts as successful only when std::system
// returns exactly 0, so a nonzero exit or a shell that could not start both count as failure.
bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Wraps text in single quotes for the shell, turning each embedded quote into '\'' so that it
// closes, escapes and reopens. For example, it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

std::vector<float> spokenAudio(const std::string& dir, const std::string& phrase, double padToSeconds,
                               const std::string& voice) {
    const std::string spoken = dir + "/voice.wav";
    const std::string raw = dir + "/speech.f32";
    std::ostringstream pad;
    // "pad 0 N" appends N seconds of silence at the end, and "trim 0 N" then cuts the result to
    // exactly N seconds. For example, 2 gives " pad 0 2 trim 0 2", so every phrase comes out 32000
    // samples long.
    if (padToSeconds > 0) {
        pad << " pad 0 " << padToSeconds << " trim 0 " << padToSeconds;
    }
    const bool made = run("flite -voice " + quoted(voice) + " -t " + quoted(phrase) + " -o " + quoted(spoken)) &&
                      run("sox " + quoted(spoken) + " -r 16000 -c 1 -b 32 -e floating-point -t raw " + quoted(raw) +
                          pad.str());
    if (!made) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Any trailing bytes short of a whole float are dropped, and an unreadable or missing file
    // gives an empty vector.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.data(), bytes.data() + samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

std::string encodeBase64(const void* data, std::size_t size) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string out;
    // Every 3 input bytes become 4 characters, with a partial group rounded up. For example, 5
    // bytes reserve (7/3)*4 = 8 characters.
    out.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t left = size - i;
        // Packs up to three bytes into 24 bits, and missing bytes count as zero. For "fo" (0x66,
        // 0x6F), left is 2, v is 0x666F00, and the output is Z, m, 8 and then '=' because there is
        // no third byte.
        const unsigned v = bytes[i] << 16 | (left > 1 ? bytes[i + 1] << 8 : 0) | (left > 2 ? bytes[i + 2] : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
        out += left > 2 ? kAlphabet[v & 63] : '=';
    }
    return out;
}

} // namespace quenbry::speech::testing
