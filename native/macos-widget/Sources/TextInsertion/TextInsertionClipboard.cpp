// Pasting through the general pasteboard: the snapshot of the user's
// clipboard and its restore, the temporary writes, the three paste methods
// and the permanent clipboard fallbacks.
#include "MarkdownAttributedBuilder.h"
#include "TextInsertionCore.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::textinsertion {

namespace pt = platform::pasteboardtype;

namespace {

// Durations are in microseconds, as sleepMicroseconds takes them, so 120000 is 0.12 s.
constexpr std::uint32_t kVerifiedPasteRestoreDelayUs = 120000;
constexpr std::uint32_t kUnverifiedPostPasteUs = 180000;
constexpr std::uint32_t kWriteRetryDelayUs = 60000;
// Read-back checks after the first plain-string write. Each failed check waits kWriteRetryDelayUs
// and writes again.
constexpr int kWriteChecks = 4;
// Poll count and delay that pollVerify uses for the verified paste of insertViaClipboard.
constexpr int kVerifiedPasteAttempts = 4;
constexpr std::uint32_t kVerifiedPasteDelayUs = 50000;
// Poll count and delay for the in-window checks of the stable and rich pastes.
constexpr int kInWindowAttempts = 3;
constexpr std::uint32_t kInWindowDelayUs = 60000;
// Used both for restoring the snapshot and for the permanent clipboard writes.
constexpr int kRestoreAttempts = 3;

bool isChromiumOrElectron(const TextInsertionCore::AppContext& app) { return app.isChromiumBased || app.isElectronBased; }

} // namespace

// Chromium and Electron apps get longer waits on all three values: 2 s, 0.14 s and 0.48 s, against
// 0.65 s, 0.08 s and 0.26 s for other apps.
TextInsertionCore::PasteTimings TextInsertionCore::pasteTimings(const AppContext& app) {
    if (isChromiumOrElectron(app)) {
        return PasteTimings{2000000, 140000, 480000};
    }
    return PasteTimings{650000, 80000, 260000};
}

platform::PasteboardItem TextInsertionCore::clonePasteboardItem(const platform::PasteboardItem& item) {
    // Types whose data cannot be had are dropped; the rest keep their order.
    platform::PasteboardItem copy;
    for (const platform::PasteboardFlavour& flavour : item.flavours) {
        if (flavour.data) {
            copy.flavours.push_back(flavour);
        }
    }
    return copy;
}

// With no pasteboard the snapshot is empty. The change count is read after the items, and each
// item is copied through clonePasteboardItem.
TextInsertionCore::PasteboardSnapshot TextInsertionCore::capturePasteboard() {
    PasteboardSnapshot snapshot;
    platform::Pasteboard* pasteboard = services_.pasteboard;
    if (pasteboard == nullptr) {
        return snapshot;
    }
    for (const platform::PasteboardItem& item : pasteboard->items()) {
        snapshot.items.push_back(clonePasteboardItem(item));
    }
    snapshot.changeCount = pasteboard->changeCount();
    return snapshot;
}

// When injectedChangeCount is set, it restores only while the pasteboard's change count still
// equals it. Without it (after a failed write), it restores whatever the pasteboard holds.
void TextInsertionCore::restorePasteboard(const PasteboardSnapshot& snapshot, std::optional<std::int64_t> injectedChangeCount) {
    platform::Pasteboard* pasteboard = services_.pasteboard;
    if (pasteboard == nullptr) {
        return;
    }
    if (injectedChangeCount && pasteboard->changeCount() != *injectedChangeCount) {
        log("clipboard changed externally; skipping restore");
        return;
    }
    // A failed write would lose the user's clipboard: try again a few times.
    for (int attempt = 1; attempt <= kRestoreAttempts; ++attempt) {
        pasteboard->clearContents();
        // An empty snapshot counts as restored once the contents are cleared.
        if (snapshot.items.empty() || pasteboard->writeItems(snapshot.items)) {
            return;
        }
        log("failed to restore clipboard (attempt " + std::to_string(attempt) + ")");
    }
}

// Writes, then reads back. If the read differs, it waits 60 ms and writes again, up to four times,
// then compares once more. For example, four failed checks mean five writes and about 0.24 s of
// waiting. Any setString failure ends the loop with false.
bool TextInsertionCore::writePlainStringToPasteboard(platform::Pasteboard& pasteboard, const std::string& text) {
    const std::string type(pt::string);
    pasteboard.clearContents();
    if (!pasteboard.setString(text, type)) {
        return false;
    }
    for (int attempt = 1; attempt <= kWriteChecks; ++attempt) {
        if (pasteboard.string(type) == text) {
            return true;
        }
        sleepMicroseconds(kWriteRetryDelayUs);
        pasteboard.clearContents();
        if (!pasteboard.setString(text, type)) {
            return false;
        }
        log("clipboard verification retry " + std::to_string(attempt));
    }
    return pasteboard.string(type) == text;
}

// Builds one item holding RTF (only when asked for, when fonts exist and when the RTF is
// non-empty), the HTML and the plain string, all built with the engine's default options.
bool TextInsertionCore::writeRichTextToPasteboard(platform::Pasteboard& pasteboard, const text::AttributedString& attributed,
                                                  const std::string& plainText, bool includeRtf) {
    pasteboard.clearContents();
    platform::PasteboardItem item;
    if (includeRtf && services_.fonts != nullptr) {
        std::string rtf = MarkdownAttributedBuilder::rtfData(attributed, *services_.fonts);
        if (!rtf.empty()) {
            item.set(pt::rtf, std::move(rtf));
        }
    }
    std::string html = MarkdownAttributedBuilder::semanticHTML(attributed);
    if (!html.empty()) {
        item.set(pt::html, std::move(html));
    }
    // The plain string is always set, so targets without rich text still get the characters.
    item.set(pt::string, plainText);
    return pasteboard.writeItems({item});
}

// Snapshots the clipboard, writes through write, notes the change count, waits prePasteDelayUs,
// runs operation and restores. Returns nullopt only when there is no pasteboard or the write
// fails; otherwise it returns operation's result.
std::optional<InsertionVerification> TextInsertionCore::withTemporaryClipboard(
    const std::function<bool(platform::Pasteboard&)>& write, const char* failureLog, std::uint32_t restoreDelayUs,
    std::uint32_t prePasteDelayUs, const PasteOperation& operation) {
    platform::Pasteboard* pasteboard = services_.pasteboard;
    if (pasteboard == nullptr) {
        log(failureLog);
        return std::nullopt;
    }
    const PasteboardSnapshot snapshot = capturePasteboard();
    // A failed write may already have cleared the pasteboard, so the snapshot goes back
    // unconditionally.
    if (!write(*pasteboard)) {
        restorePasteboard(snapshot, std::nullopt);
        log(failureLog);
        return std::nullopt;
    }
    // Taken after the write, so the restore below can tell whether anything else has written
    // since.
    const std::int64_t injected = pasteboard->changeCount();
    if (prePasteDelayUs > 0) {
        sleepMicroseconds(prePasteDelayUs);
    }
    const InsertionVerification result = operation();
    // If the pasteboard changed during the paste, the new contents are left in place and the
    // snapshot is dropped.
    if (pasteboard->changeCount() == injected) {
        sleepMicroseconds(restoreDelayUs);
        restorePasteboard(snapshot, injected);
    }
    return result;
}

// A single write with no read-back and no pre-paste wait.
std::optional<InsertionVerification> TextInsertionCore::withTemporaryClipboardText(const std::string& text,
                                                                                   std::uint32_t restoreDelayUs,
                                                                                   const PasteOperation& operation) {
    const auto write = [&text](platform::Pasteboard& pasteboard) {
        pasteboard.clearContents();
        platform::PasteboardItem item;
        item.set(pt::string, text);
        item.set(pt::transient, "");
        return pasteboard.writeItems({item});
    };
    return withTemporaryClipboard(write, "failed to write temporary clipboard text", restoreDelayUs, 0, operation);
}

// Uses the read-back write of writePlainStringToPasteboard.
std::optional<InsertionVerification> TextInsertionCore::withTemporaryClipboardPlainString(const std::string& text,
                                                                                          std::uint32_t restoreDelayUs,
                                                                                          std::uint32_t prePasteDelayUs,
                                                                                          const PasteOperation& operation) {
    const auto write = [this, &text](platform::Pasteboard& pasteboard) { return writePlainStringToPasteboard(pasteboard, text); };
    return withTemporaryClipboard(write, "failed to write temporary clipboard string", restoreDelayUs, prePasteDelayUs,
                                  operation);
}

std::optional<InsertionVerification> TextInsertionCore::withTemporaryClipboardRichText(
    const text::AttributedString& attributed, const std::string& plainText, std::uint32_t restoreDelayUs,
    std::uint32_t prePasteDelayUs, bool includeRtf, const PasteOperation& operation) {
    const auto write = [this, &attributed, &plainText, includeRtf](platform::Pasteboard& pasteboard) {
        return writeRichTextToPasteboard(pasteboard, attributed, plainText, includeRtf);
    };
    return withTemporaryClipboard(write, "failed to write temporary rich clipboard text", restoreDelayUs, prePasteDelayUs,
                                  operation);
}

// With an element to check, it records the field's state first, then polls up to four times at 50
// ms for the text. Otherwise it waits 0.18 s after Command-V and reports unverifiable. A failed
// clipboard write gives failed in both paths.
InsertionVerification TextInsertionCore::insertViaClipboard(const std::string& text, AXElement element, bool verifyWithElement) {
    if (verifyWithElement && element) {
        const FieldSnapshot before = takeSnapshot(element);
        const auto result = withTemporaryClipboardText(text, kVerifiedPasteRestoreDelayUs, [&] {
            postCommandShortcut(ShortcutKey::v);
            return pollVerify(element, text, before, kVerifiedPasteAttempts, kVerifiedPasteDelayUs);
        });
        return result.value_or(InsertionVerification::failed);
    }
    const auto result = withTemporaryClipboardText(text, kVerifiedPasteRestoreDelayUs, [&] {
        postCommandShortcut(ShortcutKey::v);
        sleepMicroseconds(kUnverifiedPostPasteUs);
        return InsertionVerification::unverifiable;
    });
    // Only whether the temporary clipboard was used matters here, since the operation always
    // returns unverifiable.
    return result ? InsertionVerification::unverifiable : InsertionVerification::failed;
}

// Timings come from the app. Without an element, no before-snapshot is taken, and the result is
// unverifiable once the paste has been posted.
InsertionVerification TextInsertionCore::insertViaClipboardStable(const std::string& text, const AppContext& app,
                                                                  AXElement element) {
    const PasteTimings timings = pasteTimings(app);
    const std::optional<FieldSnapshot> before = element ? std::optional<FieldSnapshot>(takeSnapshot(element)) : std::nullopt;
    const auto result = withTemporaryClipboardPlainString(text, timings.restoreDelayUs, timings.prePasteDelayUs, [&] {
        postCommandShortcut(ShortcutKey::v);
        sleepMicroseconds(timings.postPasteDelayUs);
        if (!element || !before) {
            return InsertionVerification::unverifiable;
        }
        // Three checks 60 ms apart, after the post-paste wait.
        const InsertionVerification verification = pollVerify(element, text, *before, kInWindowAttempts, kInWindowDelayUs);
        log("stable-paste: in-window verification=" + std::string(rawValue(verification)));
        return verification;
    });
    return result.value_or(InsertionVerification::failed);
}

InsertionVerification TextInsertionCore::insertViaRichClipboard(const text::AttributedString& attributed,
                                                                const std::string& plainText, const AppContext& app,
                                                                AXElement element) {
    const PasteTimings timings = pasteTimings(app);
    // Chromium and Electron editors mishandle RTF; they get HTML and plain text.
    const bool includeRtf = !isChromiumOrElectron(app);
    // Verification compares the field against plainText, the characters the rich text should
    // insert.
    const std::optional<FieldSnapshot> before = element ? std::optional<FieldSnapshot>(takeSnapshot(element)) : std::nullopt;
    const auto result =
        withTemporaryClipboardRichText(attributed, plainText, timings.restoreDelayUs, timings.prePasteDelayUs, includeRtf, [&] {
            postCommandShortcut(ShortcutKey::v);
            sleepMicroseconds(timings.postPasteDelayUs);
            if (!element || !before) {
                return InsertionVerification::unverifiable;
            }
            const InsertionVerification verification =
                pollVerify(element, plainText, *before, kInWindowAttempts, kInWindowDelayUs);
            log("rich-paste: in-window verification=" + std::string(rawValue(verification)));
            return verification;
        });
    return result.value_or(InsertionVerification::failed);
}

// A permanent write with no snapshot or restore: up to three tries, each clearing first, with no
// read-back.
bool TextInsertionCore::writeTextToClipboard(const std::string& text) {
    bool written = false;
    if (platform::Pasteboard* pasteboard = services_.pasteboard) {
        for (int attempt = 0; attempt < kRestoreAttempts && !written; ++attempt) {
            pasteboard->clearContents();
            written = pasteboard->setString(text, pt::string);
        }
    }
    if (!written) {
        log("failed to write text to clipboard");
        return false;
    }
    log("wrote text to clipboard (" + std::to_string(text::utf8::utf16Length(text)) + " chars) no focused field");
    return true;
}

// Always includes RTF, unlike the temporary rich paste, which leaves RTF out for Chromium and
// Electron apps.
bool TextInsertionCore::writeRichTextToClipboard(const text::AttributedString& attributed, const std::string& plainText) {
    bool written = false;
    if (platform::Pasteboard* pasteboard = services_.pasteboard) {
        for (int attempt = 0; attempt < kRestoreAttempts && !written; ++attempt) {
            written = writeRichTextToPasteboard(*pasteboard, attributed, plainText, true);
        }
    }
    if (!written) {
        log("failed to write rich text to clipboard");
        return false;
    }
    log("wrote rich text to clipboard (" + std::to_string(text::utf8::utf16Length(plainText)) + " chars) no focused field");
    return true;
}

} // namespace quenbry::textinsertion
