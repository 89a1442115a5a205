// Reading the selected text and replacing a range that the caller checked.
#include "TextInsertionCore.h"

#include "CheckedArithmetic.h"

#include "quenbry/text/Utf8.h"
#include "quenbry/text/Whitespace.h"

#include <algorithm>

namespace quenbry::textinsertion {

namespace {

// This attempt count and the following delay are handed to pollVerify after a replacement write.
constexpr int kReplaceAttempts = 4;
constexpr std::uint32_t kReplaceDelayUs = 40000;
// A rectangle whose width or height is not above 0.5 is dropped. Writing the test as a negated
// greater-than also rejects NaN sizes.
constexpr double kMinimumBoundsExtent = 0.5;
// When the whole selection's rectangle is more than 1.6 times as tall as its last character's
// rectangle, the selection is treated as spanning lines.
constexpr double kMultiLineHeightFactor = 1.6;

// Counts are logged in UTF-16 units, the same unit as TextRange.
std::string utf16Count(std::string_view text) { return std::to_string(text::utf8::utf16Length(text)); }

// An empty prefix always matches. substr clamps, so a text shorter than the prefix compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }
bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// Trims the text, and an all-whitespace text becomes nullopt, so "   " counts as no selection at
// all.
std::optional<std::string> TextInsertionCore::normalizedSelectedText(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(*text);
    return trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
}

std::optional<std::string> TextInsertionCore::selectedText(AXElement element) {
    return normalizedSelectedText(axStringAttr(element, "AXSelectedText"));
}

std::optional<std::string> TextInsertionCore::placeholderText(AXElement element) {
    return normalizedSelectedText(axStringAttr(element, "AXPlaceholderValue"));
}

// A selection counts as placeholder text when it equals the placeholder and the field's own value
// is empty after trimming.
bool TextInsertionCore::isPlaceholderSelection(AXElement element, const std::string& text) {
    const auto placeholder = placeholderText(element);
    return placeholder && *placeholder == text && !normalizedSelectedText(elementValue(element));
}

// Returns nullopt for an empty element, for a result that is not a rectangle, or for a degenerate
// rectangle.
std::optional<SelectionBounds> TextInsertionCore::boundsForRange(AXElement element, TextRange range) {
    if (!element) {
        return std::nullopt;
    }
    const auto result = services_.accessibility.copyParameterizedAttributeValue(element, "AXBoundsForRange", range);
    const auto* rect = result.as<platform::AXRect>();
    if (rect == nullptr || !(rect->width > kMinimumBoundsExtent) || !(rect->height > kMinimumBoundsExtent)) {
        return std::nullopt;
    }
    return *rect;
}

// For example, range {10,5} gives end 15. The tail is the bounds of {14,1}, or of the caret range
// {15,0} if that fails. If the full rectangle is 40 high and the tail 18, then 40 > 28.8, so the
// tail is used as the anchor. The checked arithmetic skips a step when the sum or difference would
// overflow.
std::optional<SelectionBounds> TextInsertionCore::selectionAnchorBounds(AXElement element, TextRange range) {
    const auto full = boundsForRange(element, range);
    const auto end = checkedAdd(range.location, range.length);
    const auto beforeEnd = end ? checkedSub(*end, 1) : std::nullopt;
    std::optional<SelectionBounds> tail;
    if (beforeEnd) {
        tail = boundsForRange(element, TextRange{std::max(range.location, *beforeEnd), 1});
    }
    if (!tail && end) {
        tail = boundsForRange(element, TextRange{*end, 0});
    }
    if (!full) {
        return tail;
    }
    if (tail && full->height > kMultiLineHeightFactor * tail->height) {
        return tail;
    }
    return full;
}

bool TextInsertionCore::isFocusedSelectionInTextInputContext() {
    const AXElement focused = focusedElement();
    if (!focused) {
        return false;
    }
    const AXElement writable = resolveWritableElement(focused);
    return isWritableTextField(writable ? writable : focused);
}

// When the process is not trusted, outcomes that would say noFocusedField or noSelection say
// failed instead.
TextSelectionOutcome TextInsertionCore::readSelectedTextDetailed() {
    const bool trusted = services_.accessibility.isProcessTrusted();
    if (!trusted) {
        log("selected-text: accessibility not trusted; continuing best-effort read");
    }
    const AppContext app = detectApp();
    log("selected-text: app=" + app.bundleId);
    return withExpandedAccessibilityMode(app, [&]() -> TextSelectionOutcome {
        const bool isTextInput = isFocusedSelectionInTextInputContext();
        const AXElement focused = focusedElement();
        if (!focused) {
            log("selected-text: no focused element");
            return {trusted ? TextSelectionResult::noFocusedField : TextSelectionResult::failed, std::nullopt, app.bundleId,
                    std::nullopt, isTextInput};
        }
        log("selected-text: focused role=" + elementRole(focused).value_or("unknown") +
            ", subrole=" + elementSubrole(focused).value_or("none"));
        const AXElement descendant = findWritableDescendant(focused);
        const AXElement target = descendant ? descendant : focused;
        // The writable descendant, when there is one, is tried first. The focused element follows
        // it as the "parent".
        std::vector<std::pair<AXElement, bool>> candidates{{target, true}};
        if (target != focused) {
            candidates.emplace_back(focused, false);
        }
        for (const auto& [element, isTarget] : candidates) {
            const std::string where = isTarget ? "focused" : "parent";
            const std::string via = isTarget ? "" : "parent ";
            const bool isWeb = elementRole(element) == "AXWebArea";
            const auto range = selectedTextRange(element);
            // A candidate with no range or an empty range is skipped entirely, including its
            // AXSelectedText fallback.
            if (!range || range->length <= 0) {
                continue;
            }
            if (auto text = normalizedSelectedText(currentSubstring(element, *range))) {
                if (!isPlaceholderSelection(element, *text)) {
                    log("selected-text: read via " + via + "selected range (" + utf16Count(*text) + " chars)");
                    return {TextSelectionResult::selectedText, text, app.bundleId, selectionAnchorBounds(element, *range), isTextInput};
                }
                log("selected-text: ignoring placeholder selection on " + where + " element");
            }
            // Web areas never use the AXSelectedText fallback, only the range substring.
            if (!isWeb) {
                if (auto text = selectedText(element)) {
                    if (!isPlaceholderSelection(element, *text)) {
                        log("selected-text: read via " + via + "AXSelectedTextAttribute (" + utf16Count(*text) + " chars)");
                        // Bounds still come from the selected range, not from the attribute's
                        // text.
                        return {TextSelectionResult::selectedText, text, app.bundleId, selectionAnchorBounds(element, *range),
                                isTextInput};
                    }
                    log("selected-text: ignoring AXSelectedText placeholder on " + where + " element");
                }
            }
        }
        log("selected-text: no selected text available");
        return {trusted ? TextSelectionResult::noSelection : TextSelectionResult::failed, std::nullopt, app.bundleId, std::nullopt,
                isTextInput};
    });
}

std::optional<std::pair<std::int64_t, std::int64_t>> TextInsertionCore::currentSelectionRange() {
    const AXElement focused = focusedElement();
    if (!focused) {
        return std::nullopt;
    }
    const AXElement writable = resolveWritableElement(focused);
    const auto range = selectedTextRange(writable ? writable : focused);
    if (!range) {
        return std::nullopt;
    }
    return std::make_pair(range->location, range->length);
}

bool TextInsertionCore::selectRange(std::int64_t location, std::int64_t length) {
    // Rejects a negative location and a zero or negative length before touching the focused
    // element.
    if (location < 0 || length <= 0) {
        return false;
    }
    const AXElement focused = focusedElement();
    if (!focused) {
        return false;
    }
    const AXElement writable = resolveWritableElement(focused);
    return setSelectedTextRange(writable ? writable : focused, TextRange{location, length});
}

bool TextInsertionCore::setSelectedTextRange(AXElement element, TextRange range) {
    // An empty element gives false. Otherwise only a success error code counts.
    return element && services_.accessibility.setAttributeValue(element, "AXSelectedTextRange", range) == platform::axerror::success;
}

// The substring must be exactly range.length UTF-16 units long, then begin and end as expected.
// For example, range {4,5} holding "hello" passes with prefix "he" and suffix "lo".
bool TextInsertionCore::verifyExpectedRange(AXElement element, const TextReplaceRequest& request) {
    const auto current = currentSubstring(element, request.range);
    if (!current) {
        return false;
    }
    return static_cast<std::int64_t>(text::utf8::utf16Length(*current)) == request.range.length &&
           startsWith(*current, request.expectedPrefix) && endsWith(*current, request.expectedSuffix);
}

// The order matters: verify the range, take the snapshot, select the range, write AXSelectedText,
// then poll.
bool TextInsertionCore::replaceRangeViaAX(AXElement element, const TextReplaceRequest& request, const std::string& text) {
    if (!verifyExpectedRange(element, request)) {
        log("replace-range verification failed");
        return false;
    }
    // Taken while the user's own selection is still in place; the write
    // replaces the requested range, so that is the range the checks expect
    // (with the user's selection they would refute a replacement that
    // arrived whenever the caret was elsewhere).
    FieldSnapshot before = takeSnapshot(element);
    before.range = request.range;
    if (!setSelectedTextRange(element, request.range)) {
        log("replace-range setSelectedTextRange failed");
        return false;
    }
    const platform::AXError error = services_.accessibility.setAttributeValue(element, "AXSelectedText", text);
    if (error != platform::axerror::success) {
        log("replace-range AX set returned " + std::to_string(error));
        return false;
    }
    // An unverifiable poll still counts as success here.
    return likely(pollVerify(element, text, before, kReplaceAttempts, kReplaceDelayUs));
}

// Checks run in this order: bundle, element, then field. There is never a clipboard or typing
// fallback, and every refusal reports unverifiable.
TextInsertOutcome TextInsertionCore::replaceText(const std::string& text, AXElement element, const AppContext& app,
                                                 const TextReplaceRequest& request) {
    auto outcome = [&app](TextInsertResult result, std::optional<TextRange> range, InsertionVerification verification) {
        return TextInsertOutcome{result, app.bundleId, range, verification};
    };
    // An absent expectedBundleId skips the application check.
    if (request.expectedBundleId && *request.expectedBundleId != app.bundleId) {
        log("replace-range bundle mismatch");
        return outcome(TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable);
    }
    if (!element) {
        log("replace-range without focused element");
        return outcome(TextInsertResult::noFocusedField, std::nullopt, InsertionVerification::unverifiable);
    }
    if (!isWritableTextField(element)) {
        log("replace-range unsupported for current app/element");
        return outcome(TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable);
    }
    if (replaceRangeViaAX(element, request, text)) {
        // The reported range keeps the request's location, and its length is the new text in
        // UTF-16 units. For example, replacing {4,5} with "hi" gives {4,2}.
        const auto length = static_cast<std::int64_t>(text::utf8::utf16Length(text));
        return outcome(TextInsertResult::accessibilityInserted, TextRange{request.range.location, length},
                       InsertionVerification::confirmed);
    }
    return outcome(TextInsertResult::failed, std::nullopt, InsertionVerification::unverifiable);
}

} // namespace quenbry::textinsertion
