// The speech backends' own rules: locales from the environment, sample
// conversion, the scripted recogniser's fixture.
#include "SampleConversion.h" // internal to the pocketsphinx backend
#include "quenbry/platform/linux/EnvironmentLocales.h"
#include "quenbry/platform/sim/SimDesktop.h"
#include "quenbry/platform/sim/SimSpeechScript.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <map>

namespace quenbry::platform {
namespace {

// Builds the locale reader on a lookup over a map instead of the process environment. The lambda
// holds its own copy of the map. A name missing from the map reads as unset, which is distinct
// from an entry holding an empty string.
linuxos::EnvironmentLocales withEnvironment(std::map<std::string, std::string> values) {
    return linuxos::EnvironmentLocales([values](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    });
}

// Priority follows the table. LC_ALL beats LC_MESSAGES, which beats LANG, and the @euro modifier
// and the .UTF-8 codeset are dropped. LANGUAGE entries come first, with empty entries and C
// skipped, then the LANG locale is appended unless it is already listed. C, POSIX or no locale
// gives an empty list and en_US_POSIX.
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

// The cases show the first subtag ending at '-', '_', '.' or '@' and being lower-cased. A
// three-letter code is kept whole, and empty input stays empty.
TEST(SpeechLocaleLanguage, IsTheLowerCasedFirstSubtag) {
    EXPECT_EQ(platform::localeLanguageCode("en-US"), "en");
    EXPECT_EQ(platform::localeLanguageCode("EN_gb.UTF-8"), "en");
    EXPECT_EQ(platform::localeLanguageCode("en_US_POSIX"), "en");
    EXPECT_EQ(platform::localeLanguageCode("eng"), "eng");
    EXPECT_EQ(platform::localeLanguageCode("fr@euro"), "fr");
    EXPECT_EQ(platform::localeLanguageCode(""), "");
}

// Scales by 32767 and rounds. 0.5 gives 16383.5, which becomes 16384; 1/32767 gives 1; -0.4/32767
// rounds to 0. Values beyond ±1, including infinity, clamp to ±32767, never -32768, and NaN
// becomes silence.
TEST(SpeechSampleConversion, ClampsRoundsAndSilencesNaN) {
    const std::vector<float> in{0.0f, 1.0f, -1.0f, 2.0f, -7.5f, 0.5f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), 1.0f / 32767.0f, -0.4f / 32767.0f};
    std::vector<std::int16_t> out;
    linuxos::floatToInt16(in, out);
    EXPECT_EQ(out, (std::vector<std::int16_t>{0, 32767, -32767, 32767, -32767, 16384, 0, 32767, 1, 0}));
}

TEST(SpeechScriptedFacility, ItsSectionIsReadOverTheCannedScriptStrictly) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    sim::SimDesktop desktop(loop);
    auto& speech = desktop.add(std::make_unique<sim::SimSpeechRecognition>(sim::cannedSpeechScript(), &loop));

    // Members the fixture leaves out keep the canned script's values. A null transcript clears
    // autoTranscript rather than being rejected.
    desktop.loadFixture(sim::Json::parse(
        R"({"speech":{"authorization":1,"preferredLanguages":["de-DE"],"transcript":null,"finalResult":false}})"));
    EXPECT_EQ(speech.script().status, 1);
    EXPECT_EQ(speech.script().preferredLanguages, std::vector<std::string>{"de-DE"});
    EXPECT_EQ(speech.script().autoTranscript, std::nullopt);
    EXPECT_FALSE(speech.script().deliverFinal);
    EXPECT_EQ(speech.script().currentLocale, "en_US"); // left out: the canned value
    EXPECT_FALSE(speech.script().keepHistory);

    // Each rejection names the offending value by its path from the fixture's root, including an
    // array index, as in /speech/supportedLocales/1.
    const std::pair<const char*, const char*> bad[] = {
        {R"({"speech":{"authorization":"yes"}})", "/speech/authorization: expected an integer, got string"},
        {R"({"speech":{"authorization":7}})", "/speech/authorization: expected 0 (not determined), 1 (denied), 2 (restricted) or 3 (authorized)"},
        {R"({"speech":{"supportedLocales":["en", 3]}})", "/speech/supportedLocales/1: expected a string"},
        {R"({"speech":{"voice":"x"}})", "/speech/voice: unknown member"},
        {R"({"speech":[]})", "/speech: expected an object, got array"},
    };
    for (const auto& [fixture, message] : bad) {
        try {
            desktop.loadFixture(sim::Json::parse(fixture));
            // Reached only when loadFixture accepted a fixture that should have thrown.
            ADD_FAILURE() << fixture;
        } catch (const sim::SimError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    // Still the status from the first fixture. Even the fixture whose only member is a wrong-typed
    // authorization left the script untouched, so a fixture is checked in full before any of it is
    // applied.
    EXPECT_EQ(speech.script().status, 1); // nothing of a bad fixture applied
}

TEST(SpeechScriptedFacility, StateRoundTripsAndSetSpeechChangesLaterSessions) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    sim::SimDesktop desktop(loop);
    auto& speech = desktop.add(std::make_unique<sim::SimSpeechRecognition>(sim::cannedSpeechScript(), &loop));

    auto reply = desktop.handle(sim::Json::parse(R"({"op":"set-speech","transcript":"second take","id":4})"));
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["speech"]["transcript"], "second take");
    EXPECT_EQ(speech.script().autoTranscript, "second take");
    // A non-boolean finalResult is refused with ok false, and deliverFinal keeps the canned true.
    EXPECT_EQ(desktop.handle(sim::Json::parse(R"({"op":"set-speech","finalResult":"no"})"))["ok"], false);
    EXPECT_TRUE(speech.script().deliverFinal);

    // The second desktop starts from an empty script, so matching state shows that the state holds
    // every member, including a transcript changed at run time.
    const sim::Json state = desktop.state();
    sim::SimDesktop other(loop);
    auto& copy = other.add(std::make_unique<sim::SimSpeechRecognition>(sim::SpeechScript{}, &loop));
    other.loadFixture(state);
    EXPECT_EQ(other.state(), state);
    EXPECT_EQ(copy.script().autoTranscript, "second take");
}

} // namespace
} // namespace quenbry::platform
