#pragma once

// The records and result vocabularies that cross the insertion engine's
// boundary. Their raw strings are also the wire vocabulary of textdrop and
// of the addon.

#include "quenbry/platform/Accessibility.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenbry::textinsertion {

// A range in UTF-16 code units of a field's text.
using TextRange = platform::AXRange;
// A rectangle in the coordinates of the accessibility interface.
using SelectionBounds = platform::AXRect;

enum class TextInsertResult { accessibilityInserted, clipboardPasted, typed, noAccessibility, noFocusedField, failed };
enum class TextSelectionResult { selectedText, noAccessibility, noFocusedField, noSelection, failed };
enum class InsertionVerification { confirmed, unverifiable, failed };

std::string_view rawValue(TextInsertResult result);
std::string_view rawValue(TextSelectionResult result);
std::string_view rawValue(InsertionVerification verification);
bool isSuccess(TextInsertResult result);
bool isSuccess(TextSelectionResult result);
// An insertion step succeeded when its verification is likely: anything but failed.
inline bool likely(InsertionVerification verification) { return verification != InsertionVerification::failed; }

// From the raw strings; unknown strings give nothing.
std::optional<TextInsertResult> textInsertResultFromRaw(std::string_view raw);
std::optional<TextSelectionResult> textSelectionResultFromRaw(std::string_view raw);
std::optional<InsertionVerification> insertionVerificationFromRaw(std::string_view raw);

// The result of every insertion entry point.
struct TextInsertOutcome {
    TextInsertResult result = TextInsertResult::failed;
    // Lower-cased bundle identifier of the frontmost application ("" when
    // there was none); absent only when the text was rejected before the
    // application was looked at.
    std::optional<std::string> appBundleId;
    // Where the inserted text now lies.
    std::optional<TextRange> range;
    InsertionVerification verification = InsertionVerification::unverifiable;

    // An unverifiable outcome counts as verified.
    bool verified() const { return verification != InsertionVerification::failed; }
};

struct TextSelectionOutcome {
    TextSelectionResult result = TextSelectionResult::failed;
    std::optional<std::string> text; // trimmed of white space and newlines
    std::optional<std::string> appBundleId;
    std::optional<SelectionBounds> selectionBounds;
    bool isTextInputSelection = false;
    bool boundsAreScreenSpace = false;
};

// A checked replacement: the range must still hold a text that begins with
// the prefix and ends with the suffix (empty ones accept anything), in the
// application the caller saw (lower-cased bundle identifier).
struct TextReplaceRequest {
    TextRange range;
    std::optional<std::string> expectedBundleId;
    std::string expectedPrefix;
    std::string expectedSuffix;
};

} // namespace quenbry::textinsertion
