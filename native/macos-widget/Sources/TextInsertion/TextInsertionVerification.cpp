// Accessibility insertion and the checks that tell whether it arrived.
#include "TextInsertionCore.h"

#include "CheckedArithmetic.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::textinsertion {

namespace {

constexpr int kInsertAttempts = 4;
constexpr std::uint32_t kInsertDelayUs = 40000;
const std::string kArrow = " \u2192 ";

std::int64_t utf16Length(std::string_view text) { return static_cast<std::int64_t>(text::utf8::utf16Length(text)); }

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
    if (before.charCount) {
        if (const auto after = numberOfCharacters(element)) {
            const auto kept = checkedSub(*before.charCount, before.range ? before.range->length : 0);
            const auto expected = kept ? checkedAdd(*kept, length) : std::nullopt;
            const std::string counts = std::to_string(*before.charCount) + kArrow + std::to_string(*after);
            if (expected && *after == *expected) {
                log("verify: confirmed via exact char count (" + counts + ")");
                return InsertionVerification::confirmed;
            }
            if (*after <= *before.charCount && length > 0) {
                log("verify: failed char count did not increase (" + counts + ")");
                return InsertionVerification::failed;
            }
        }
    }
    if (before.range) {
        if (const auto current = selectedTextRange(element)) {
            if (current->location == checkedAdd(before.range->location, length) && current->length == 0) {
                log("verify: confirmed via exact cursor advance (" + std::to_string(before.range->location) + kArrow +
                    std::to_string(current->location) + ")");
                return InsertionVerification::confirmed;
            }
        }
    }
    if (const auto value = elementValue(element)) {
        const bool holdsText = value->find(text) != std::string::npos;
        if (before.value) {
            if (*value != *before.value && holdsText) {
                log("verify: confirmed via value read-back (text present, value changed)");
                return InsertionVerification::confirmed;
            }
            if (*value == *before.value) {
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

InsertionVerification TextInsertionCore::pollVerify(AXElement element, std::string_view text, const FieldSnapshot& before,
                                                    int attempts, std::uint32_t delayUs) {
    if (!fieldSupportsReadback(element)) {
        log("poll: element does not support AX readback treating as unverifiable");
        return InsertionVerification::unverifiable;
    }
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        sleepMicroseconds(delayUs);
        const InsertionVerification verdict = verifyInsertion(element, text, before);
        if (verdict != InsertionVerification::unverifiable) {
            log("poll: " + std::string(rawValue(verdict)) + " on attempt " + std::to_string(attempt) + "/" + std::to_string(attempts));
            return verdict;
        }
    }
    log("poll: unverifiable after " + std::to_string(attempts) + " attempts");
    return InsertionVerification::unverifiable;
}

} // namespace quenbry::textinsertion
