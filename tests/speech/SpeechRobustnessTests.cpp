// 10,000 random lines in a row: the program keeps answering and its memory
// stays flat.
#include "ChildProcess.h"
#include "SpokenAudio.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace quenbry::speech::testing {
namespace {

using quenbry::test::ChildProcess;
using quenbry::test::TempDir;

// Lines of every kind: random bytes, broken JSON, unknown and known commands,
// good and bad audio chunks. Deterministic for a seed.
class RandomLines {
public:
    explicit RandomLines(unsigned seed) : random_(seed) {}

    std::string next() {
        switch (pick(10)) {
        case 0:
            return bytes(pick(200));
        case 1:
            return "{\"type\":" + bytes(pick(20)) + "}";
        case 2:
            return R"({"type":")" + printable(pick(30)) + "\"}";
        case 3:
        case 4:
            return R"({"type":"append-audio","audioBase64":")" + audioChunk() + "\"}";
        case 5:
            return R"({"type":"append-audio","audioBase64":")" + printable(pick(64)) + "\"}";
        case 6:
            return std::string(pick(50), '[') + std::string(pick(50), '{');
        default: {
            static const char* commands[] = {"start-stream",     "stop-stream",       "cancel-stream",
                                             "check-permission", "request-permission"};
            return std::string(R"({"type":")") + commands[pick(5)] + R"(","n":)" + std::to_string(pick(1000)) + "}";
        }
        }
    }

private:
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

    std::string bytes(std::size_t n) {
        std::string s;
        while (s.size() < n) {
            const char c = static_cast<char>(pick(256));
            if (c != '\n') {
                s += c;
            }
        }
        return s;
    }

    std::string printable(std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(' ' + pick(95));
            s += (c == '"' || c == '\\') ? 'x' : c;
        }
        return s;
    }

    // Up to 25 ms of noise, sometimes with a few stray bytes.
    std::string audioChunk() {
        std::vector<float> samples(pick(400) + 1);
        for (auto& s : samples) {
            s = std::uniform_real_distribution<float>(-0.3f, 0.3f)(random_);
        }
        const std::size_t extra = pick(4) == 0 ? pick(4) : 0;
        return encodeBase64(samples.data(), samples.size() * sizeof(float) - (extra > 0 ? 4 - extra : 0));
    }

    std::mt19937 random_;
};

TEST(SpeechRobustness, TenThousandRandomLinesNeitherCrashNorGrowMemory) {
    // Under AddressSanitizer freed memory sits in a quarantine of up to 256 MB,
    // which would read as growth while it fills: keep it at 1 MB (it still
    // catches recent use-after-free), well under the bounds below.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=1";
    quenbry::test::TempDir cache; // what the helper learns of the voice stays here
    ChildProcess child(QUENBRY_SPEECH_PROGRAM, {{"QUENBRY_PLATFORM", "linux"},
                                               {"LANG", "en_US.UTF-8"},
                                               {"LANGUAGE", ""},
                                               {"LC_ALL", ""},
                                               {"XDG_CACHE_HOME", cache.path()},
                                               {"ASAN_OPTIONS", asanOptions}});
    // "ready" comes once the model is loaded: measure from there on.
    child.writeLine(R"({"type":"start-stream"})");
    ASSERT_EQ(child.nextStdoutLine(), R"({"type":"ready"})");
    RandomLines lines(20240611);
    long baseline = 0;
    long midway = 0;
    long last = 0;
    constexpr int kLines = 10000;
    constexpr int kBatch = 1000;
    for (int sent = 0; sent < kLines; sent += kBatch) {
        for (int i = 0; i < kBatch; ++i) {
            child.writeLine(lines.next());
        }
        // A marker line: its answer shows that everything before was read.
        child.writeLine(R"({"type":"check-permission","marker":true})");
        bool answered = false;
        while (auto line = child.nextStdoutLine()) {
            if (*line == R"({"type":"permission-status","message":"granted"})") {
                answered = true; // a request-permission answer counts as well: the program answers
                break;
            }
        }
        ASSERT_TRUE(answered) << "no answer after " << sent + kBatch << " lines";
        // Anonymous memory only: the language model is mapped from its file,
        // and its pages come in as decoding reaches them, up to a plateau.
        const long rss = child.statusKilobytes("RssAnon");
        if (sent == 0) {
            baseline = rss; // the allocator has warmed up
        }
        if (sent + kBatch == kLines / 2) {
            midway = rss;
        }
        last = rss;
    }
    ASSERT_GT(baseline, 0);
    // The allocator settles within a few MB; a leak keeps climbing through
    // the second half (a kilobyte per line would add 5 MB there).
    EXPECT_LT(last - baseline, 32 * 1024) << "baseline " << baseline << " kB, last " << last << " kB";
    EXPECT_LT(last - midway, 5 * 1024) << "midway " << midway << " kB, last " << last << " kB";

    child.closeStdin();
    while (child.nextStdoutLine()) {
    }
    EXPECT_EQ(child.wait(), 0);
}

} // namespace
} // namespace quenbry::speech::testing
