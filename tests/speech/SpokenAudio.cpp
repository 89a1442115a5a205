#include "SpokenAudio.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quenbry::speech::testing {

namespace {

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

} // namespace

std::vector<float> spokenAudio(const std::string& dir, const std::string& phrase, double padToSeconds) {
    const std::string voice = dir + "/voice.wav";
    const std::string speech = dir + "/speech16k.wav";
    const std::string noise = dir + "/noise.wav";
    const std::string raw = dir + "/speech.f32";
    std::ostringstream pad;
    if (padToSeconds > 0) {
        pad << " pad 0 " << padToSeconds << " trim 0 " << padToSeconds;
    }
    const bool made = run("espeak-ng -v en-us -s 140 -w " + quoted(voice) + " " + quoted(phrase)) &&
                      run("sox " + quoted(voice) + " -r 16000 -c 1 -b 16 -e signed-integer " + quoted(speech) +
                          pad.str()) &&
                      run("sox -R -n -r 16000 -c 1 -b 16 -e signed-integer " + quoted(noise) +
                          " synth \"$(soxi -D " + quoted(speech) + ")\" whitenoise vol 0.003") &&
                      run("sox -m " + quoted(speech) + " " + quoted(noise) + " -b 32 -e floating-point -t raw " +
                          quoted(raw));
    if (!made) {
        return {};
    }
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::copy(bytes.data(), bytes.data() + samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
    return samples;
}

} // namespace quenbry::speech::testing
