/*
 * Reads from the focused accessibility element without writing to it: the selected text, and a
 * window of text around a caller's range. Both public reads first check that the process is
 * trusted for accessibility, then resolve the focused element through the helpers, and report each
 * failure as an error string in their result structs. readSelectedTextDetailed turns accessibility
 * on for the frontmost app and prefers a writable inner field of a web area. It restores the saved
 * attributes on each exit after that point. readTextAroundRange clamps its window to the field's
 * character count and the cap, and falls back to the whole value when the ranged read fails.
 */
#include "SelectionReads.h"

#include "AxDebugLog.h"
#include "CheckedArithmetic.h"

#include "quenbry/text/Utf8.h"
#include "quenbry/text/Whitespace.h"

#include <algorithm>
#include <limits>

namespace quenbry::ax {

namespace {

// Counts UTF-16 units, the same unit as kTextWindowCap, widened to int64 so the result can go
// through checkedAdd with positions.
std::int64_t utf16Length(std::string_view text) { return static_cast<std::int64_t>(text::utf8::utf16Length(text)); }

} // namespace

// Reads the reported range first and falls back to the selected-text attribute if that read fails.
// With no range or an empty one, a non-web-area element still gets the attribute, while a web area
// yields nullopt so the caller can try another element or report NO_SELECTION.
std::optional<std::string> SelectionReads::selectedTextOf(AXElement element, bool& nonEmptyRange) {
    textinsertion::TextInsertionCore& reader = helpers_.reader();
    const std::optional<platform::AXRange> range = reader.selectedTextRange(element);
    const bool isWebArea = reader.elementRole(element) == "AXWebArea";
    // A length of 0 is a caret, not a selection, so it leaves nonEmptyRange untouched.
    if (range && range->length >= 1) {
        nonEmptyRange = true;
        std::optional<std::string> text = helpers_.readStringForRange(element, range->location, range->length);
        if (!text) {
            return reader.selectedText(element);
        }
        // White space around a word goes; a selection of white space alone stays as it is.
        const std::string_view trimmed = text::trimWhitespaceAndNewlines(*text);
        // For example "  word\n" comes back as "word", while "   " comes back as "   ".
        return trimmed.empty() ? text : std::optional<std::string>(trimmed);
    }
    if (!isWebArea) {
        return reader.selectedText(element);
    }
    return std::nullopt;
}

// The bundle id is recorded before the trust check, so even a NO_ACCESSIBILITY result names the
// frontmost app.
SelectionResult SelectionReads::readSelectedTextDetailed() {
    SelectionResult result;
    const AppInfo frontmost = helpers_.frontmostAppInfo();
    result.appBundleId = frontmost.bundleId;
    axLog("ReadSelectedTextDetailed: enter bundleId=%s pid=%d", frontmost.bundleId.empty() ? "<empty>" : frontmost.bundleId.c_str(),
          frontmost.pid);
    if (!helpers_.services().accessibility.isProcessTrusted()) {
        axLog("ReadSelectedTextDetailed: AX not trusted → NO_ACCESSIBILITY");
        result.error = "NO_ACCESSIBILITY";
        return result;
    }
    std::vector<AttributeRestore> restores;
    // restores collects the attributes changed to enable accessibility, and both later returns
    // hand them back to restoreAccessibility.
    helpers_.activateAccessibility(frontmost, restores);
    const AXElement focused = helpers_.focusedElement();
    axLog("ReadSelectedTextDetailed: focusedElement %s", helpers_.describeElement(focused).c_str());
    if (!focused) {
        result.error = "NO_FOCUSED_FIELD";
        helpers_.restoreAccessibility(restores);
        return result;
    }
    AXElement inner;
    // In a web area the reported focus is the whole page, so its AXFocusedUIElement is used
    // instead, but only when it is a writable text field.
    if (helpers_.reader().elementRole(focused) == "AXWebArea") {
        const auto read = helpers_.services().accessibility.copyAttributeValue(focused, "AXFocusedUIElement");
        if (const AXElement* candidate = read.as<AXElement>(); candidate != nullptr && helpers_.isWritableTextField(*candidate)) {
            inner = *candidate;
        }
    }
    bool nonEmptyRange = false;
    // nonEmptyRange accumulates across both calls. A non-empty but unreadable range on the inner
    // field therefore still ends in FAILED, even when the web area itself reports nothing.
    std::optional<std::string> text = selectedTextOf(inner ? inner : focused, nonEmptyRange);
    if (inner && !text) {
        text = selectedTextOf(focused, nonEmptyRange);
    }
    if (text) {
        result.success = true;
        result.text = std::move(text);
    } else if (nonEmptyRange) {
        axLog("ReadSelectedTextDetailed: non-empty range but text unreadable -> FAILED");
        result.error = "FAILED";
    } else {
        result.error = "NO_SELECTION";
    }
    helpers_.restoreAccessibility(restores);
    return result;
}

// The window covers location minus margin up to location plus length plus margin, clamped to zero
// and the field's count, and to kTextWindowCap units from its start.
TextWindowResult SelectionReads::readTextAroundRange(std::int64_t location, std::int64_t length, std::int64_t margin,
                                                     const std::optional<std::string>& appBundleId) {
    TextWindowResult result;
    if (!helpers_.services().accessibility.isProcessTrusted()) {
        result.error = "NO_ACCESSIBILITY";
        return result;
    }
    const AXElement focused = helpers_.focusedElement();
    const AXElement writable = focused ? helpers_.resolveWritableElement(focused) : AXElement();
    if (!writable) {
        result.error = "NO_FOCUSED_FIELD";
        return result;
    }
    result.appBundleId = helpers_.owningAppInfo(writable, helpers_.frontmostAppInfo()).bundleId;
    // An absent or empty expected bundle id skips the app check.
    if (appBundleId && !appBundleId->empty() && *appBundleId != result.appBundleId) {
        result.error = "WRONG_APP";
        return result;
    }
    if (location < 0 || length < 0 || margin < 0) {
        result.error = "FAILED";
        return result;
    }
    // For example location 100 and margin 50 give start 50, while location 10 and margin 50 give
    // start 0.
    const std::int64_t start = location > margin ? location - margin : 0;
    result.charCount = helpers_.characterCount(writable);
    if (const std::optional<std::int32_t> count = result.charCount) {
        // Sums past the largest position only mean "to the end of the field".
        const auto beyond = textinsertion::checkedAdd(location, length);
        const std::int64_t wanted = beyond ? textinsertion::checkedAdd(*beyond, margin).value_or(std::numeric_limits<std::int64_t>::max())
                                           : std::numeric_limits<std::int64_t>::max();
        // Example: location 100, length 5, margin 50 and count 120 give wanted 205, end 120, start
        // 50 and readLength 70. A start past the count makes end equal start, so readLength is 0.
        const std::int64_t end = std::max(std::min<std::int64_t>(wanted, *count), start);
        const std::int64_t readLength = std::min(end - start, kTextWindowCap);
        if (std::optional<std::string> window = helpers_.readStringForRange(writable, start, readLength)) {
            result.success = true;
            result.windowStart = start;
            const auto windowEnd = textinsertion::checkedAdd(start, utf16Length(*window));
            // This uses the length actually returned, so a read cut short by the cap reports false
            // unless it still reaches the count. An overflowing sum counts as reaching the end.
            result.reachedEnd = !windowEnd || *windowEnd >= *count;
            result.text = std::move(window);
            return result;
        }
    }
    // Used when the count is unknown or the ranged read fails: the whole value, accepted only if
    // it fits the cap, with charCount recomputed from it.
    if (std::optional<std::string> value = helpers_.reader().elementValue(writable)) {
        const std::int64_t units = utf16Length(*value);
        if (units <= kTextWindowCap) {
            result.success = true;
            result.text = std::move(value);
            result.windowStart = 0;
            result.charCount = static_cast<std::int32_t>(units);
            result.reachedEnd = true;
            return result;
        }
    }
    result.error = "FAILED";
    return result;
}

} // namespace quenbry::ax
