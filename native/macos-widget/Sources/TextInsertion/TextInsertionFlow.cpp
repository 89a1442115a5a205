// The insertion flow: which method the text goes in by, in which order, and
// the clipboard fallback when every method fails.
#include "MarkdownAttributedBuilder.h"
#include "TextInsertionCore.h"

#include "quenbry/text/Whitespace.h"

namespace quenbry::textinsertion {

namespace {

// 80000 microseconds, or 80 ms, slept after the Command+Z of an undo-first insert, before the
// payload is built and any insertion starts.
constexpr std::uint32_t kUndoSettleUs = 80000;

// Used only to build log lines.
std::string boolText(bool value) { return value ? "true" : "false"; }

} // namespace

// Keeps only the result of insertDetailed and drops the bundle identifier, range and verification.
TextInsertResult TextInsertionCore::insert(const std::string& text) { return insertDetailed(text).result; }

// Passes undoFirst as true, so Command+Z is posted and allowed to settle before the new text goes
// in.
TextInsertResult TextInsertionCore::insertWithUndo(const std::string& text) { return insertDetailed(text, true).result; }

// Without a font service, the text passes through unchanged with hasFormatting false, so every
// later step takes the plain path. Otherwise the Markdown builder decides whether there is
// formatting.
RichTextPayload TextInsertionCore::buildPayload(const std::string& text) const {
    if (services_.fonts == nullptr) {
        return RichTextPayload{{}, text, false};
    }
    return MarkdownAttributedBuilder::build(text, *services_.fonts);
}

// This is the last resort. The snapshot is taken before the write so a failed write can put the
// user's clipboard back. A successful write reports noFocusedField, because the text now waits on
// the clipboard, and a failed write reports failed. Neither reports a range, and both are
// unverifiable, because no field was touched.
TextInsertOutcome TextInsertionCore::leaveOnClipboard(const std::string& text, const RichTextPayload& payload, bool rich,
                                                      const AppContext& app) {
    const PasteboardSnapshot previous = capturePasteboard();
    // A rich write carries both the attributed text and the payload's plain text. Otherwise only
    // the trimmed text is written.
    const bool written = rich ? writeRichTextToClipboard(payload.attributed, payload.plainText) : writeTextToClipboard(text);
    if (!written) {
        // Neither lose the user's clipboard nor claim the text waits there.
        restorePasteboard(previous, std::nullopt);
    }
    return TextInsertOutcome{written ? TextInsertResult::noFocusedField : TextInsertResult::failed, app.bundleId, std::nullopt,
                             InsertionVerification::unverifiable};
}

// Control flows in this order: trim, optional undo, build the payload, detect the app, then take
// either the terminal typing path or the field path.
TextInsertOutcome TextInsertionCore::insertDetailed(const std::string& rawText, bool undoFirst,
                                                    const std::optional<TextReplaceRequest>& replaceRequest) {
    const std::string text(text::trimWhitespaceAndNewlines(rawText));
    // For example, "  \n" trims to empty and returns failed with no bundle identifier, since the
    // application was never looked at.
    if (text.empty()) {
        return TextInsertOutcome{TextInsertResult::failed, std::nullopt, std::nullopt, InsertionVerification::unverifiable};
    }
    // A missing trust is only logged, and the insert still goes ahead.
    if (!services_.accessibility.isProcessTrusted()) {
        log("accessibility not trusted; continuing best-effort insert");
    }
    if (undoFirst) {
        log("undo-first requested");
        postCommandShortcut(ShortcutKey::z);
        sleepMicroseconds(kUndoSettleUs);
    }
    // The payload is built after the undo, so the undo's settle time is not spent building it.
    const RichTextPayload payload = buildPayload(text);
    const AppContext app = detectApp();
    log("app: " + app.bundleId + ", terminal=" + boolText(app.isTerminal) + ", formatted=" + boolText(payload.hasFormatting));

    // A replacement is never typed: it goes through its own checks, which
    // write nothing when the application, the field or the range is not the
    // one the caller saw, a terminal in front included.
    if (app.isTerminal && !replaceRequest) {
        log("terminal detected, using typing");
        // A formatted payload types its plainText, and an unformatted one types the trimmed text.
        // typeText reports false only when there is no keyboard service, so confirmed here means
        // the keys were posted, not that the field was read back.
        if (typeText(payload.hasFormatting ? payload.plainText : text)) {
            return TextInsertOutcome{TextInsertResult::typed, app.bundleId, std::nullopt, InsertionVerification::confirmed};
        }
        return TextInsertOutcome{TextInsertResult::failed, app.bundleId, std::nullopt, InsertionVerification::failed};
    }
    // The field path runs inside withExpandedAccessibilityMode for this app, and its outcome is
    // returned unchanged.
    return withExpandedAccessibilityMode(app, [&] { return insertIntoField(text, payload, app, replaceRequest); });
}

TextInsertOutcome TextInsertionCore::insertIntoField(const std::string& text, const RichTextPayload& payload, const AppContext& app,
                                                     const std::optional<TextReplaceRequest>& replaceRequest) {
    const AXElement focused = focusedElement();
    const AXElement writable = resolveWritableElement(focused);
    // The log names the resolved writable element when there is one, and the focused element
    // otherwise.
    if (const AXElement target = writable ? writable : focused) {
        log("focused: role=" + elementRole(target).value_or("unknown") + ", subrole=" + elementSubrole(target).value_or("none") +
            ", editable=" + boolText(axBoolAttr(target, "AXEditable")));
    } else {
        log("no focused element via AX");
    }
    if (replaceRequest) {
        // This receives the resolved writable element, which may be empty. In that case
        // replaceText reports noFocusedField.
        return replaceText(text, writable, app, *replaceRequest);
    }
    // Chromium is checked before the writable-field test and is given the focused element rather
    // than the resolved one.
    if (app.isChromiumBased) {
        return insertIntoChromium(text, payload, app, focused);
    }

    const auto outcome = [&app](TextInsertResult result, std::optional<TextRange> range, InsertionVerification verification) {
        return TextInsertOutcome{result, app.bundleId, range, verification};
    };
    // With no writable text field, the text stays on the clipboard, in rich form when the payload
    // is formatted.
    if (!writable || !isWritableTextField(writable)) {
        log("no focused text field writing to clipboard");
        return leaveOnClipboard(text, payload, payload.hasFormatting, app);
    }
    // The snapshot is taken before any write, so insertedRange can work out where the text landed.
    const FieldSnapshot before = takeSnapshot(writable);
    const std::string role = elementRole(writable).value_or("unknown");

    // Formatted text tries only the rich paste, with no accessibility write. If that fails, the
    // rich form is left on the clipboard.
    if (payload.hasFormatting) {
        log("formatted text using rich clipboard paste (role=" + role + ")");
        const InsertionVerification v = insertViaRichClipboard(payload.attributed, payload.plainText, app, writable);
        if (likely(v)) {
            return outcome(TextInsertResult::clipboardPasted, insertedRange(before, payload.plainText), v);
        }
        log("rich paste failed writing to clipboard as fallback");
        return leaveOnClipboard(text, payload, true, app);
    }

    log("trying AX insertion (role=" + role + ")");
    // Plain text tries the accessibility write first, then the clipboard paste. Each counts as
    // success unless its verification is failed, so an unverifiable step also ends the chain.
    InsertionVerification v = insertViaAX(writable, text);
    if (likely(v)) {
        return outcome(TextInsertResult::accessibilityInserted, insertedRange(before, text), v);
    }
    log("AX insertion failed, trying verified clipboard paste");
    v = insertViaClipboard(text, writable, true);
    if (likely(v)) {
        return outcome(TextInsertResult::clipboardPasted, insertedRange(before, text), v);
    }
    log("insertion failed writing to clipboard as fallback");
    return leaveOnClipboard(text, payload, false, app);
}

TextInsertOutcome TextInsertionCore::insertIntoChromium(const std::string& text, const RichTextPayload& payload,
                                                        const AppContext& app, AXElement focused) {
    // Without an active text input context, nothing is pasted and the text goes straight to the
    // clipboard.
    if (!hasActiveTextInputContext(focused)) {
        log("no text input context (chromium) writing to clipboard");
        return leaveOnClipboard(text, payload, payload.hasFormatting, app);
    }
    // An application that turns Markdown into formatting itself gets the raw text.
    const bool autoConvert = payload.hasFormatting && isMarkdownAutoConvertApp(app.bundleId);
    const bool rich = payload.hasFormatting && !autoConvert;
    const InsertionVerification v = rich ? insertViaRichClipboard(payload.attributed, payload.plainText, app, AXElement())
                                         : insertViaClipboardStable(text, app, AXElement());
    if (likely(v)) {
        // No range is reported on this path.
        return TextInsertOutcome{TextInsertResult::clipboardPasted, app.bundleId, std::nullopt, v};
    }
    // The fallback clipboard write uses the same form, rich or plain, that the paste attempted.
    return leaveOnClipboard(text, payload, rich, app);
}

} // namespace quenbry::textinsertion
