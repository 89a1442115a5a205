// The speech backends' own rules: locales from the environment, sample
// conversion, the scripted recogniser's fixture.
#include "SampleConversion.h" // internal to the pocketsphinx backend
#include "quenbry/platform/linux/EnvironmentLocales.h"
#include "quenbry/platform/sim/SimSpeechScript.h"

#include <gtest/gtest.h>

#include <map>

namespace quenbry::platform {
namespace {

linuxos::EnvironmentLocales withEnvironment(std::map<std::string, std::string> values) {
    return linuxos::EnvironmentLocales([values](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    });
}

TEST(SpeechEnvironmentLocales, PreferredLanguagesFollowTheLocaleVariables) {
    struct Case {
        std::map<std::string, std::string> env;
        std::vector<std::string> preferred;
        std::string current;
    } cases[] = {
        {{}, {}, "en_US_POSIX"},
        {{{"LANG", "C.UTF-8"}}, {}, "en_US_POSIX"},
        {{{"LANG", "en_GB.UTF-8"}}, {"en-GB"}, "en_GB"},
        {{{"LANG", "de_DE.UTF-8"}, {"LC_MESSAGES", "fr_FR@euro"}}, {"fr-FR"}, "fr_FR"},
        {{{"LANG", "de_DE"}, {"LC_MESSAGES", "fr_FR"}, {"LC_ALL", "it_IT"}}, {"it-IT"}, "it_IT"},
        {{{"LANGUAGE", "pt_BR:en::C"}, {"LANG", "en_US.UTF-8"}}, {"pt-BR", "en", "en-US"}, "en_US"},
        {{{"LANGUAGE", "en_US"}, {"LANG", "en_US.UTF-8"}}, {"en-US"}, "en_US"},
        {{{"LANG", "POSIX"}, {"LANGUAGE", ""}}, {}, "en_US_POSIX"},
    };
    for (const auto& c : cases) {
        auto locales = withEnvironment(c.env);
        EXPECT_EQ(locales.preferredLanguages(), c.preferred);
        EXPECT_EQ(locales.currentLocaleIdentifier(), c.current);
    }
}

TEST(SpeechLocaleLanguage, IsTheLowerCasedFirstSubtag) {
    EXPECT_EQ(platform::localeLanguageCode("en-US"), "en");
    EXPECT_EQ(platform::localeLanguageCode("EN_gb.UTF-8"), "en");
    EXPECT_EQ(platform::localeLanguageCode("en_US_POSIX"), "en");
    EXPECT_EQ(platform::localeLanguageCode("eng"), "eng");
    EXPECT_EQ(platform::localeLanguageCode("fr@euro"), "fr");
    EXPECT_EQ(platform::localeLanguageCode(""), "");
}

TEST(SpeechSampleConversion, ClampsRoundsAndSilencesNaN) {
    const std::vector<float> in{0.0f, 1.0f, -1.0f, 2.0f, -7.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), 1.0f / 32767.0f, -0.4f / 32767.0f};
    std::vector<std::int16_t> out;
    linuxos::floatToInt16(in, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32767, 16384, 0, 32767, 1, 0}));
}

TEST(SpeechScriptedFixture, ReadsTheSpeechObjectOverTheCannedScript) {
    auto canned = std::get<sim::SpeechScript>(sim::parseSpeechScript(R"({"apps":[]})"));
    EXPECT_EQ(canned.autoTranscript, "hello from the simulated recognizer");
    auto parsed = sim::parseSpeechScript(
        R"({"speech":{"authorization":1,"preferredLanguages":["de-DE"],"transcript":null,"finalResult":false}})");
    ASSERT_TRUE(std::holds_alternative<sim::SpeechScript>(parsed));
    const auto& script = std::get<sim::SpeechScript>(parsed);
    EXPECT_EQ(script.status, 1);
    EXPECT_EQ(script.preferredLanguages, std::vector<std::string>{"de-DE"});
    EXPECT_EQ(script.autoTranscript, std::nullopt);
    EXPECT_FALSE(script.deliverFinal);
    EXPECT_TRUE(std::holds_alternative<std::string>(sim::parseSpeechScript(R"({"speech":{"authorization":"yes"}})")));
    EXPECT_TRUE(std::holds_alternative<std::string>(sim::parseSpeechScript("nope")));
}

} // namespace
} // namespace quenbry::platform
