/*
 * Checks that each insertion result, selection result and verification state maps to its
 * upper-case wire string and back, and which of them count as success. Each table row asserts the
 * raw string, the parser for that string, and isSuccess or likely together, so the three
 * directions cannot drift apart. Parsing must be exact: another case of the same letters, a string
 * that belongs to the other enum, or an empty string all yield nullopt.
 */
#include "TextInsertionResults.h"

#include <gtest/gtest.h>

using namespace quenbry::textinsertion;

namespace {

TEST(EngineResults, InsertResultsRoundTripThroughTheirWireStrings) {
    const struct {
        TextInsertResult result;
        const char* raw;
        bool success;
    } cases[] = {
        {TextInsertResult::accessibilityInserted, "AX_INSERTED", true}, {TextInsertResult::clipboardPasted, "CLIPBOARD_PASTED", true},
        {TextInsertResult::typed, "TYPED", true},                       {TextInsertResult::noAccessibility, "NO_ACCESSIBILITY", false},
        {TextInsertResult::noFocusedField, "NO_FOCUSED_FIELD", false},  {TextInsertResult::failed, "FAILED", false},
    };
    // Only AX_INSERTED, CLIPBOARD_PASTED and TYPED count as success.
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.result), c.raw);
        EXPECT_EQ(isSuccess(c.result), c.success) << c.raw;
        EXPECT_EQ(textInsertResultFromRaw(c.raw), c.result);
    }
    // Parsing is case sensitive, so the lower-case spelling is rejected.
    EXPECT_EQ(textInsertResultFromRaw("ax_inserted"), std::nullopt);
}

TEST(EngineResults, SelectionResultsRoundTripThroughTheirWireStrings) {
    const struct {
        TextSelectionResult result;
        const char* raw;
        bool success;
    } cases[] = {
        {TextSelectionResult::selectedText, "SELECTED_TEXT", true},     {TextSelectionResult::noAccessibility, "NO_ACCESSIBILITY", false},
        {TextSelectionResult::noFocusedField, "NO_FOCUSED_FIELD", false}, {TextSelectionResult::noSelection, "NO_SELECTION", false},
        {TextSelectionResult::failed, "FAILED", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.result), c.raw);
        EXPECT_EQ(isSuccess(c.result), c.success) << c.raw;
        EXPECT_EQ(textSelectionResultFromRaw(c.raw), c.result);
    }
    // TYPED is an insertion result, not a selection result, so it does not parse here.
    EXPECT_EQ(textSelectionResultFromRaw("TYPED"), std::nullopt);
}

TEST(EngineResults, OnlyAFailedVerificationIsUnlikelyAndUnverified) {
    const struct {
        InsertionVerification verification;
        const char* raw;
        bool likelyAndVerified;
    } cases[] = {
        {InsertionVerification::confirmed, "CONFIRMED", true},
        {InsertionVerification::unverifiable, "UNVERIFIABLE", true},
        {InsertionVerification::failed, "FAILED", false},
    };
    // likely and verified() must agree for every state: only failed gives false.
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.verification), c.raw);
        EXPECT_EQ(insertionVerificationFromRaw(c.raw), c.verification);
        EXPECT_EQ(likely(c.verification), c.likelyAndVerified);
        TextInsertOutcome outcome;
        outcome.verification = c.verification;
        EXPECT_EQ(outcome.verified(), c.likelyAndVerified) << c.raw;
    }
    // A default outcome starts as unverifiable, so its verified() returns true.
    EXPECT_EQ(TextInsertOutcome{}.verification, InsertionVerification::unverifiable);
    EXPECT_EQ(insertionVerificationFromRaw(""), std::nullopt);
}

} // namespace
