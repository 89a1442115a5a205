// The warm start: the cepstral mean a decoder learns is kept in a small file
// and the next decoder starts from it.
#include "SpokenAudio.h"
#include "TempDir.h"
#include "quenbry/platform/linux/CepstralMeanStore.h"
#include "quenbry/platform/linux/PocketsphinxDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace quenbry::platform::linuxos {
namespace {

using quenbry::test::TempDir;

// Thirteen values whose length must equal kCepstralMeanLength, since stores built with that length
// accept it in save and the warm decoder reports it back unchanged.
const std::vector<float> kMean{52.5f, 3.25f, -5.0f, 19.0f, 1, 2, 3, 4, 5, 6, 7, 8, -9.5f};

// Each test gets a fresh temporary directory, and the store's path sits two directories below it
// that do not exist yet, so a successful save must create them.
struct StoreTest : ::testing::Test {
    TempDir dir;
    std::string path = dir.path() + "/cache/quenbry/mean";
    std::vector<std::string> logged;
    // Declared after path and logged, so both are already built when the store takes the path and
    // a logger that appends each reported line to logged.
    CepstralMeanStore store{path, "/models/en-us", kCepstralMeanLength, [this](const std::string& line) { logged.push_back(line); }};

    // Creates the parent directories first so that any contents can be planted at the store's
    // path; the temporary stream closes at the end of the statement, so the text is on disk before
    // load runs.
    void writeFile(const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
    }
};

TEST_F(StoreTest, SavesAtomicallyAndLoadsBack) {
    EXPECT_EQ(store.load(), std::nullopt); // no file yet: nothing, and no complaint
    EXPECT_TRUE(logged.empty());
    ASSERT_TRUE(store.save(kMean));
    const auto loaded = store.load();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->size(), kMean.size());
    for (std::size_t i = 0; i < kMean.size(); ++i) {
        // A tolerance rather than exact equality, because the values go through a text format and
        // back.
        EXPECT_NEAR((*loaded)[i], kMean[i], 1e-4);
    }
    // Only the file itself is left: the temporary one was renamed over it.
    const auto entries = std::distance(std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
    EXPECT_TRUE(logged.empty());
}

TEST_F(StoreTest, BadFilesAreIgnoredWithOneLogLine) {
    // good is the formatted value line; each case puts it, or a damaged copy, under a format line
    // and a model line, and only the header "quenbry-cepstral-mean 1" with "/models/en-us" matches
    // this store.
    const std::string good = CepstralMeanStore::format(kMean);
    const std::map<std::string, std::string> cases = {
        {"empty", ""},
        {"other format", "something else\n/models/en-us\n" + good + "\n"},
        {"foreign model", "quenbry-cepstral-mean 1\n/models/fr-fr\n" + good + "\n"},
        {"too few values", "quenbry-cepstral-mean 1\n/models/en-us\n1,2,3\n"},
        {"not a number", "quenbry-cepstral-mean 1\n/models/en-us\n" + good.substr(0, good.rfind(',')) + ",x\n"},
        {"empty value", "quenbry-cepstral-mean 1\n/models/en-us\n" + good + ",\n"},
        {"not finite", "quenbry-cepstral-mean 1\n/models/en-us\nnan" + good.substr(good.find(',')) + "\n"},
        {"out of range", "quenbry-cepstral-mean 1\n/models/en-us\n1e9" + good.substr(good.find(',')) + "\n"},
        {"binary", std::string("\0\xff\xfe garbage", 12)},
    };
    // logged is cleared per case, so every rejected file must produce exactly one log line and
    // that line must name the file's path.
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        logged.clear();
        writeFile(text);
        EXPECT_EQ(store.load(), std::nullopt);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(path), std::string::npos) << logged[0];
    }
}

TEST_F(StoreTest, UnusableMeansAndUnwritablePlacesAreNotKept) {
    // A mean of the wrong length and one of non-finite values are both refused, and neither
    // refusal leaves a file behind.
    EXPECT_FALSE(store.save({1, 2, 3}));
    EXPECT_FALSE(store.save(std::vector<float>(kCepstralMeanLength, NAN)));
    EXPECT_FALSE(std::filesystem::exists(path));

    // Making path an empty regular file means path + "/mean" has a file where its parent directory
    // should be, so this save cannot succeed and must report it once.
    writeFile("");
    CepstralMeanStore underAFile(path + "/mean", "/models/en-us", kCepstralMeanLength, [this](const std::string& line) {
        logged.push_back(line);
    });
    logged.clear();
    EXPECT_FALSE(underAFile.save(kMean));
    EXPECT_EQ(logged.size(), 1u);

    // An empty path with an empty logger disables the store: save reports failure and load finds
    // nothing.
    CepstralMeanStore nowhere("", "/models/en-us", kCepstralMeanLength, {});
    EXPECT_FALSE(nowhere.save(kMean));
    EXPECT_EQ(nowhere.load(), std::nullopt);
}

// defaultPath reads variables through the given function: XDG_CACHE_HOME is used only when it is
// absolute and non-empty, otherwise HOME plus "/.cache", and with neither set the result is the
// empty path that disables the store.
TEST(CepstralMeanPath, FollowsTheCacheDirectoryConventions) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string path;
    } cases[] = {
        {{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}, "/c/quenbry/pocketsphinx-cepstral-mean"},
        {{{"XDG_CACHE_HOME", "relative"}, {"HOME", "/h"}}, "/h/.cache/quenbry/pocketsphinx-cepstral-mean"},
        {{{"XDG_CACHE_HOME", ""}, {"HOME", "/h"}}, "/h/.cache/quenbry/pocketsphinx-cepstral-mean"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        // Unset names give nullopt, which keeps "unset" apart from "set to an empty string" as in
        // the third case.
        EXPECT_EQ(CepstralMeanStore::defaultPath([&](const char* name) -> std::optional<std::string> {
                      auto it = c.env.find(name);
                      return it == c.env.end() ? std::nullopt : std::optional(it->second);
                  }),
                  c.path);
    }
}

// Clamps each sample to [-1, 1], scales by 32767 and rounds to nearest, e.g. 0.5 gives 16383.5,
// which rounds to 16384, and -2.0 clamps to -32767.
std::vector<std::int16_t> toInt16(const std::vector<float>& samples) {
    std::vector<std::int16_t> out;
    for (float s : samples) {
        out.push_back(static_cast<std::int16_t>(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767)));
    }
    return out;
}

TEST(PocketsphinxWarmStart, ADecoderStartsFromTheGivenMeanAndLearnsFromSpeech) {
    const auto model = PocketsphinxModel::bundledEnglish();
    ASSERT_TRUE(model.filesExist());

    PocketsphinxDecoder fresh;
    ASSERT_TRUE(fresh.load(model));
    const std::vector<float> stored = fresh.cepstralMean(); // the model's own starting point
    ASSERT_EQ(stored.size(), kCepstralMeanLength);

    PocketsphinxDecoder warm;
    ASSERT_TRUE(warm.load(model, kMean));
    // Exact equality: a mean of the right length is applied as given.
    EXPECT_EQ(warm.cepstralMean(), kMean);

    TempDir dir;
    const auto speech = toInt16(quenbry::speech::testing::spokenAudio(dir.path(), "the birch canoe slid on the smooth planks"));
    ASSERT_GT(speech.size(), 16000u) << "flite or sox failed";
    ASSERT_TRUE(fresh.startUtterance());
    // Feeds the utterance in chunks of 1600 samples with a shorter final chunk, e.g. 20000 samples
    // give twelve full chunks and one of 800.
    for (std::size_t i = 0; i < speech.size(); i += 1600) {
        fresh.process(std::span(speech).subspan(i, std::min<std::size_t>(1600, speech.size() - i)));
    }
    fresh.endUtterance();
    const std::vector<float> learned = fresh.cepstralMean();
    EXPECT_NE(learned, stored);
    EXPECT_GT(std::fabs(learned[0] - stored[0]), 1.0f) << "the energy term moves towards the speech heard";

    // A mean of the wrong length is not applied.
    PocketsphinxDecoder mismatched;
    // Loading still succeeds with a mean of the wrong length, but the decoder keeps the model's
    // own mean.
    ASSERT_TRUE(mismatched.load(model, std::vector<float>{1, 2, 3}));
    EXPECT_EQ(mismatched.cepstralMean(), stored);
}

} // namespace
} // namespace quenbry::platform::linuxos
