// Accessibility insertion and the checks that tell whether it arrived.
#include "TextInsertionCore.h"

#include "CheckedArithmetic.h"

#include "quenbry/text/Utf8.h"

#include <algorithm>

namespace quenbry::textinsertion {

namespace {

constexpr int kInsertAttempts = 4;
constexpr std::uint32_t kInsertDelayUs = 40000;
const std::string kArrow = " \u2192 ";

std::int64_t utf16Length(std::string_view text) { return static_cast<std::int64_t>(text::utf8::utf16Length(text)); }

// How much text the caret or selection shows the field holds: everything up
// to its end. An impossible range shows nothing.
std::int64_t lengthShownByCaret(const std::optional<TextRange>& range) {
    if (!range || range->location < 0 || range->length < 0) {
        return 0;
    }
    return checkedAdd(range->location, range->length).value_or(0);
}

// Some applications answer the count or the value of a field that holds text
// as if it were empty (web pages that have not published their text yet). A
// reading smaller than what another reading of the same moment shows is not
// believed: it can confirm an insertion but never refute one.
bool countIsTrusted(const TextInsertionCore::FieldSnapshot& reading) {
    if (!reading.charCount) {
        return false;
    }
    const std::int64_t shown = std::max(reading.value ? utf16Length(*reading.value) : 0, lengthShownByCaret(reading.range));
    return *reading.charCount >= shown;
}

bool valueIsTrusted(const TextInsertionCore::FieldSnapshot& reading) {
    if (!reading.value) {
        return false;
    }
    const std::int64_t shown = std::max(reading.charCount.value_or(0), lengthShownByCaret(reading.range));
    return utf16Length(*reading.value) >= shown;
}

} // namespace

TextInsertionCore::FieldSnapshot TextInsertionCore::takeSnapshot(AXElement element) {
    return FieldSnapshot{numberOfCharacters(element), selectedTextRange(element), elementValue(element)};
}

std::optional<TextRange> TextInsertionCore::insertedRange(const FieldSnapshot& before, std::string_view text) {
    if (!before.range) {
        return std::nullopt;
    }
    return TextRange{before.range->location, utf16Length(text)};
}

InsertionVerification TextInsertionCore::insertViaAX(AXElement element, const std::string& text) {
    const FieldSnapshot before = takeSnapshot(element);
    const platform::AXError error = element ? services_.accessibility.setAttributeValue(element, "AXSelectedText", text)
                                            : platform::axerror::invalidUIElement;
    if (error == platform::axerror::success) {
        return pollVerify(element, text, before, kInsertAttempts, kInsertDelayUs);
    }
    log("AX set returned " + std::to_string(error));
    return InsertionVerification::failed;
}

InsertionVerification TextInsertionCore::verifyInsertion(AXElement element, std::string_view text, const FieldSnapshot& before) {
    const std::int64_t length = utf16Length(text);
    if (const auto range = insertedRange(before, text)) {
        if (currentSubstring(element, *range) == text) {
            log("verify: confirmed via inserted range read-back");
            return InsertionVerification::confirmed;
        }
    }
    // The field as it is now, read at one moment so its readings can be
    // weighed against each other.
    const FieldSnapshot after = takeSnapshot(element);
    if (before.charCount && after.charCount) {
        const auto kept = checkedSub(*before.charCount, before.range ? before.range->length : 0);
        const auto expected = kept ? checkedAdd(*kept, length) : std::nullopt;
        const std::string counts = std::to_string(*before.charCount) + kArrow + std::to_string(*after.charCount);
        if (expected && *after.charCount == *expected) {
            log("verify: confirmed via exact char count (" + counts + ")");
            return InsertionVerification::confirmed;
        }
        if (*after.charCount <= *before.charCount && length > 0 && countIsTrusted(before) && countIsTrusted(after)) {
            log("verify: failed char count did not increase (" + counts + ")");
            return InsertionVerification::failed;
        }
    }
    if (before.range && after.range) {
        if (after.range->location == checkedAdd(before.range->location, length) && after.range->length == 0) {
            log("verify: confirmed via exact cursor advance (" + std::to_string(before.range->location) + kArrow +
                std::to_string(after.range->location) + ")");
            return InsertionVerification::confirmed;
        }
    }
    if (after.value) {
        const bool holdsText = after.value->find(text) != std::string::npos;
        if (before.value) {
            if (*after.value != *before.value && holdsText) {
                log("verify: confirmed via value read-back (text present, value changed)");
                return InsertionVerification::confirmed;
            }
            if (*after.value == *before.value && valueIsTrusted(before) && valueIsTrusted(after)) {
                log("verify: failed field value unchanged");
                return InsertionVerification::failed;
            }
        } else if (holdsText) {
            log("verify: confirmed via value read-back (no prior value captured)");
            return InsertionVerification::confirmed;
        }
    }
    return InsertionVerification::unverifiable;
}

bool TextInsertionCore::fieldSupportsReadback(AXElement element) {
    return numberOfCharacters(element).has_value() || elementValue(element).has_value();
}

// A refutation does not end the poll: the application may still be applying
// the write, or publishing it late. A confirmation ends it at once. After the
// last attempt the last verdict stands: a refutation then fails the
// insertion, anything else leaves it unverifiable.
InsertionVerification TextInsertionCore::pollVerify(AXElement element, std::string_view text, const FieldSnapshot& before,
                                                    int attempts, std::uint32_t delayUs) {
    if (!fieldSupportsReadback(element)) {
        log("poll: element does not support AX readback treating as unverifiable");
        return InsertionVerification::unverifiable;
    }
    const auto attemptLog = [attempts](InsertionVerification verdict, int attempt) {
        return "poll: " + std::string(rawValue(verdict)) + " on attempt " + std::to_string(attempt) + "/" + std::to_string(attempts);
    };
    InsertionVerification last = InsertionVerification::unverifiable;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        sleepMicroseconds(delayUs);
        last = verifyInsertion(element, text, before);
        if (last == InsertionVerification::confirmed) {
            log(attemptLog(last, attempt));
            return last;
        }
    }
    if (last == InsertionVerification::failed) {
        log(attemptLog(last, attempts));
        return last;
    }
    log("poll: unverifiable after " + std::to_string(attempts) + " attempts");
    return InsertionVerification::unverifiable;
}

} // namespace quenbry::textinsertion
