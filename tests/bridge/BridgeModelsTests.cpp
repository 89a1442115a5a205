/*
 * Exercises the typed record decoders through decodePayload: required and optional fields, enum
 * raw strings, and error text that names the failing path. kSnapshotBase holds the required
 * snapshot fields as JSON text without braces, so one test appends extra fields to it and another
 * parses it into a JSON object and breaks a single field per case.
 */
#include "Bridge/BridgeModels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using namespace quenbry::widget;

namespace {

// Reports a decode failure and returns a default BridgeMessage so that the test continues to its
// own checks.
BridgeMessage parse(const std::string& line) {
    std::string error;
    auto message = decodeBridgeMessage(line, error);
    EXPECT_TRUE(message) << error;
    return message.value_or(BridgeMessage{});
}

const std::string kSnapshotBase =
    R"("phase":"idle","hotkeyLabel":"Fn","audioLevel":0,"audioSamples":[0.1,1],"hasTranscript":false,)"
    R"("toneOptions":[{"id":"t1","label":"Casual","description":"d"}],"activeToneId":" t1 ","toneLabel":"Casual","isProcessing":false)";

// The base text has no trailing comma, so any extra must begin with a comma.
std::string snapshotLine(const std::string& extra = "") {
    return R"({"channel":"widget-bridge:state-changed","payload":{)" + kSnapshotBase + extra + "}}";
}

TEST(BridgeModels, SnapshotDecodesRequiredAndOptionalFields) {
    std::string error;
    // 1500.0 is accepted as the integer 1500, and misspelled or unknown keys with nested objects
    // do not make the record fail.
    auto s = decodePayload(decodeSnapshot,
                           parse(snapshotLine(R"(,"widgetPlacement":"left","pasteDismissAfterMs":1500.0,"bubbleWidgtTooltip":"x","unknown":{"a":1})")),
                           error);
    ASSERT_TRUE(s) << error;
    // Top-level snapshot fields are spread into the nested shell and overlay records;
    // widgetVisibilityMode was not sent and stays nullopt.
    EXPECT_EQ(s->shell.phase, BridgePhase::idle);
    EXPECT_EQ(s->shell.widgetPlacement, WidgetPlacement::left);
    EXPECT_EQ(s->shell.widgetVisibilityMode, std::nullopt);
    EXPECT_EQ(s->overlay.pasteDismissAfterMs, 1500);
    // The integer 1 in the samples array decodes as the double 1.0.
    EXPECT_EQ(s->audioSamples, (std::vector<double>{0.1, 1.0}));
    ASSERT_EQ(s->toneOptions.size(), 1u);
    EXPECT_EQ(s->toneOptions[0].label, "Casual");
    EXPECT_EQ(s->bubbleWidgtTooltip, "x");
}

TEST(BridgeModels, StrictDecodingRejectsTheWholeRecord) {
    const nlohmann::json base = nlohmann::json::parse("{" + kSnapshotBase + "}");
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        std::string errorHas;
    };
    // Each case breaks one field of an otherwise valid snapshot; the whole decode must fail and
    // the error must contain the given text, which shows the path format: quoted key, [index] for
    // array elements, a dot between nested keys.
    const Case cases[] = {
        {"missing required array", [](auto& j) { j.erase("audioSamples"); }, "\"audioSamples\": key not found"},
        {"required null", [](auto& j) { j["hotkeyLabel"] = nullptr; }, "\"hotkeyLabel\": expected a value, found null"},
        {"enum outside its strings", [](auto& j) { j["widgetPlacement"] = "top"; }, "WidgetPlacement"},
        {"optional of wrong type", [](auto& j) { j["pastePersist"] = "yes"; }, "\"pastePersist\": expected bool"},
        {"integer with a fraction", [](auto& j) { j["pasteDismissAfterMs"] = 1500.5; },
         "\"pasteDismissAfterMs\": expected integer"},
        {"sample that is not a number", [](auto& j) { j["audioSamples"] = {"a"}; }, "\"audioSamples\"[0]"},
        {"tone option missing a field", [](auto& j) { j["toneOptions"][0].erase("description"); },
         "\"toneOptions\"[0].\"description\": key not found"},
    };
    for (const auto& c : cases) {
        nlohmann::json payload = base;
        c.change(payload);
        // Building the envelope with nlohmann keeps every case valid JSON, so only the record
        // decoder can fail.
        const std::string line = nlohmann::json{{"channel", "c"}, {"payload", payload}}.dump();
        std::string error;
        EXPECT_FALSE(decodePayload(decodeSnapshot, parse(line), error)) << c.what;
        EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.what << ": " << error;
    }
}

TEST(BridgeModels, MissingPayloadIsADecodingFailure) {
    std::string error;
    // A message with no payload fails with exactly "missing payload", whichever record is asked
    // for.
    EXPECT_FALSE(decodePayload(decodeOverlayPatch, BridgeMessage{"widget-bridge:overlay-patch", std::nullopt}, error));
    EXPECT_EQ(error, "missing payload");
    // An empty payload is fine for a record whose fields are all optional.
    EXPECT_TRUE(decodePayload(decodeOverlayPatch, BridgeMessage{"c", Payload{}}, error));
}

TEST(BridgeModels, ShellStateEnumsTakeExactRawStrings) {
    std::string error;
    // Raw strings are snake_case, such as "edge_peek" for edgePeek, and an empty hotkeyLabel is
    // still a valid required string.
    auto shell = decodePayload(
        decodeShellState,
        parse(R"({"channel":"c","payload":{"phase":"recording","hotkeyLabel":"","widgetVisibilityMode":"edge_peek","widgetMode":"pro"}})"),
        error);
    ASSERT_TRUE(shell) << error;
    EXPECT_EQ(shell->phase, BridgePhase::recording);
    EXPECT_EQ(shell->widgetVisibilityMode, WidgetVisibilityMode::edgePeek);
    EXPECT_EQ(shell->widgetMode, WidgetMode::pro);
    // Matching is case-sensitive: "Idle" does not match the raw string "idle", so the whole record
    // is rejected.
    EXPECT_FALSE(decodePayload(decodeShellState,
                               parse(R"({"channel":"c","payload":{"phase":"Idle","hotkeyLabel":""}})"), error));
    // rawValue maps an enumerator back to the same snake_case string the decoder expects.
    EXPECT_EQ(rawValue(WidgetInteractionMode::onlyBubbleEverywhere), "only_bubble_everywhere");
}

} // namespace
