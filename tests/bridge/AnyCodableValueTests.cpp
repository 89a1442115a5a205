/*
 * Checks how decodeBridgeMessage maps JSON into AnyCodableValue cases, how encodeBridgeMessage
 * writes lines back, how typed field lookups treat other cases, and which envelopes are accepted
 * or rejected. Inputs are written as raw JSON text and compared against values built in code, so
 * each expectation pins down both directions of the wire format.
 */
#include "Bridge/BridgeMessage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quenbry::widget;

namespace {

// Wraps the fragment as key "v" of a payload with channel "c", so every value passes through the
// full message decoder; on failure it records a test failure and returns a default-constructed
// value so the remaining comparisons still run.
AnyCodableValue decodeValue(const std::string& json) {
    std::string error;
    auto message = decodeBridgeMessage(R"({"channel":"c","payload":{"v":)" + json + "}}", error);
    EXPECT_TRUE(message) << json << ": " << error;
    return message ? message->payload->at("v") : AnyCodableValue();
}

TEST(AnyCodableValue, DecodesEachCaseInPrecedenceOrder) {
    EXPECT_EQ(decodeValue("7"), AnyCodableValue(std::int64_t{7}));
    // "7.0" and "1e3" have no fractional part and fit in int64, so they are expected as integers;
    // "7.5" keeps a fraction and stays a double.
    EXPECT_EQ(decodeValue("7.0"), AnyCodableValue(std::int64_t{7}));
    EXPECT_EQ(decodeValue("1e3"), AnyCodableValue(std::int64_t{1000}));
    EXPECT_EQ(decodeValue("-9223372036854775808"), AnyCodableValue(INT64_MIN));
    EXPECT_EQ(decodeValue("9223372036854775807"), AnyCodableValue(INT64_MAX));
    EXPECT_EQ(decodeValue("7.5"), AnyCodableValue(7.5));
    // This is INT64_MAX plus one, so it no longer fits int64 and is expected as a double rather
    // than an overflowed integer.
    EXPECT_EQ(decodeValue("9223372036854775808"), AnyCodableValue(9223372036854775808.0));
    EXPECT_EQ(decodeValue("1e300"), AnyCodableValue(1e300));
    EXPECT_EQ(decodeValue("true"), AnyCodableValue(true));
    EXPECT_EQ(decodeValue("\"7\""), AnyCodableValue("7"));
    EXPECT_TRUE(decodeValue("null").isNull());
    EXPECT_EQ(decodeValue("[1,\"a\",null]"),
              AnyCodableValue(AnyCodableValue::Array{std::int64_t{1}, "a", AnyCodableValue::Null{}}));
    EXPECT_EQ(decodeValue(R"({"x":{"y":2.5}})"),
              AnyCodableValue(AnyCodableValue::Object{{"x", AnyCodableValue::Object{{"y", 2.5}}}}));
}

TEST(AnyCodableValue, EncodesIntsAsIntegersAndRoundTrips) {
    BridgeMessage message{"widget-bridge:x", Payload{{"i", std::int64_t{7}}, {"d", 7.5}, {"n", AnyCodableValue::Null{}},
                                                   {"a", AnyCodableValue::Array{true, "s"}}}};
    const std::string line = encodeBridgeMessage(message);
    // Keys come out sorted (a, d, i, n) even though the payload lists i, d, n, a, and the int64 7
    // is written without a decimal point while 7.5 keeps one.
    EXPECT_EQ(line, R"({"channel":"widget-bridge:x","payload":{"a":[true,"s"],"d":7.5,"i":7,"n":null}})");
    std::string error;
    EXPECT_EQ(decodeBridgeMessage(line, error), message);
}

TEST(AnyCodableValue, FieldLookupTreatsAnotherCaseAsAbsent) {
    Payload payload{{"message", std::int64_t{5}}, {"active", "true"}, {"text", "hi"}};
    // The number 5 under "message" and the string "true" under "active" both give nullptr, the
    // same result as a missing key.
    EXPECT_EQ(stringField(payload, "message"), nullptr);
    EXPECT_EQ(boolField(payload, "active"), nullptr);
    ASSERT_NE(stringField(payload, "text"), nullptr);
    EXPECT_EQ(*stringField(payload, "text"), "hi");
    EXPECT_EQ(stringField(payload, "missing"), nullptr);
}

TEST(BridgeMessage, DecodingAcceptsEnvelopesAndRejectsTheRest) {
    struct Case {
        std::string line;
        bool valid;
        bool hasPayload;
    };
    // Surrounding spaces and a trailing \r are accepted, a null payload counts as no payload, and
    // extra keys are ignored; a non-string channel, a non-object payload, trailing text, invalid
    // UTF-8 and 600 levels of nesting are rejected, including when the nesting sits inside the
    // payload.
    const Case cases[] = {
        {R"({"channel":"widget-bridge:a"})", true, false},
        {R"(  {"channel":"widget-bridge:a","payload":null}  )", true, false},
        {"{\"channel\":\"widget-bridge:a\",\"payload\":{}}\r", true, true},
        {R"({"channel":"widget-bridge:a","extra":[1,2],"payload":{"k":1}})", true, true},
        {"{}", false, false},
        {R"({"payload":{}})", false, false},
        {R"({"channel":7})", false, false},
        {R"({"channel":"c","payload":[1]})", false, false},
        {R"({"channel":"c","payload":"x"})", false, false},
        {R"(["channel","c"])", false, false},
        {"not json", false, false},
        {R"({"channel":"c"} trailing)", false, false},
        {"{\"channel\":\"\xff\"}", false, false},
        {std::string(600, '[') + std::string(600, ']'), false, false},
        {R"({"channel":"c","payload":{"deep":)" + std::string(600, '[') + std::string(600, ']') + "}}", false, false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto message = decodeBridgeMessage(c.line, error);
        // Only 80 characters are printed because the nesting cases are over 1200 characters long.
        EXPECT_EQ(message.has_value(), c.valid) << c.line.substr(0, 80);
        if (message) {
            EXPECT_EQ(message->payload.has_value(), c.hasPayload) << c.line;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(BridgeMessage, EncodingRejectsInvalidUtf8AndNonFiniteNumbers) {
    // Encoding throws on invalid UTF-8 or a non-finite number instead of returning a line; a
    // nullopt payload leaves the payload key out.
    EXPECT_THROW(encodeBridgeMessage({"c", Payload{{"t", "\xff"}}}), std::exception);
    EXPECT_THROW(encodeBridgeMessage({"c", Payload{{"d", std::numeric_limits<double>::infinity()}}}), std::exception);
    EXPECT_EQ(encodeBridgeMessage({"widget-bridge:request-state", std::nullopt}),
              R"({"channel":"widget-bridge:request-state"})");
}

} // namespace
