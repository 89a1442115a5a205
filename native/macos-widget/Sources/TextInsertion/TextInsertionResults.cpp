/*
 * Maps each result enum to its raw string and back through small constant tables of value–string
 * pairs. rawValue scans a table for the value, and the FromRaw functions scan it for an exact
 * string. isSuccess decides which results count as a successful outcome. Each enum has its own
 * table, so a shared string such as "FAILED" maps back to the enum that was asked for.
 */
#include "TextInsertionResults.h"

#include <array>
#include <utility>

namespace quenbry::textinsertion {

namespace {

// This table lists all six insert results. An enumerator missing from a table would make rawValue
// return an empty view.
constexpr std::array<std::pair<TextInsertResult, std::string_view>, 6> kInsertResults{{
    {TextInsertResult::accessibilityInserted, "AX_INSERTED"},
    {TextInsertResult::clipboardPasted, "CLIPBOARD_PASTED"},
    {TextInsertResult::typed, "TYPED"},
    {TextInsertResult::noAccessibility, "NO_ACCESSIBILITY"},
    {TextInsertResult::noFocusedField, "NO_FOCUSED_FIELD"},
    {TextInsertResult::failed, "FAILED"},
}};

constexpr std::array<std::pair<TextSelectionResult, std::string_view>, 5> kSelectionResults{{
    {TextSelectionResult::selectedText, "SELECTED_TEXT"},
    {TextSelectionResult::noAccessibility, "NO_ACCESSIBILITY"},
    {TextSelectionResult::noFocusedField, "NO_FOCUSED_FIELD"},
    {TextSelectionResult::noSelection, "NO_SELECTION"},
    {TextSelectionResult::failed, "FAILED"},
}};

constexpr std::array<std::pair<InsertionVerification, std::string_view>, 3> kVerifications{{
    {InsertionVerification::confirmed, "CONFIRMED"},
    {InsertionVerification::unverifiable, "UNVERIFIABLE"},
    {InsertionVerification::failed, "FAILED"},
}};

// Linear search that returns the first string paired with the value, or an empty view when there
// is none.
template <typename Table, typename Value>
std::string_view rawOf(const Table& table, Value value) {
    for (const auto& [v, raw] : table) {
        if (v == value) {
            return raw;
        }
    }
    return {};
}

// Value comes first, so callers can name it explicitly, since it cannot be deduced from the
// arguments. Matching is exact and case-sensitive.
template <typename Value, typename Table>
std::optional<Value> fromRaw(const Table& table, std::string_view raw) {
    for (const auto& [v, name] : table) {
        if (name == raw) {
            return v;
        }
    }
    return std::nullopt;
}

} // namespace

std::string_view rawValue(TextInsertResult result) { return rawOf(kInsertResults, result); }
std::string_view rawValue(TextSelectionResult result) { return rawOf(kSelectionResults, result); }
std::string_view rawValue(InsertionVerification verification) { return rawOf(kVerifications, verification); }

// Only the three ways text reached a field count as success. noFocusedField is not success, even
// when the text was left on the clipboard.
bool isSuccess(TextInsertResult result) {
    return result == TextInsertResult::accessibilityInserted || result == TextInsertResult::clipboardPasted ||
           result == TextInsertResult::typed;
}

bool isSuccess(TextSelectionResult result) { return result == TextSelectionResult::selectedText; }

std::optional<TextInsertResult> textInsertResultFromRaw(std::string_view raw) {
    // For example, "CLIPBOARD_PASTED" gives clipboardPasted, while "clipboard_pasted" gives
    // nullopt.
    return fromRaw<TextInsertResult>(kInsertResults, raw);
}
std::optional<TextSelectionResult> textSelectionResultFromRaw(std::string_view raw) {
    return fromRaw<TextSelectionResult>(kSelectionResults, raw);
}
std::optional<InsertionVerification> insertionVerificationFromRaw(std::string_view raw) {
    return fromRaw<InsertionVerification>(kVerifications, raw);
}

} // namespace quenbry::textinsertion
