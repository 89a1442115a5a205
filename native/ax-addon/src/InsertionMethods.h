#pragma once

#include "AppElementHelpers.h"
#include "DeferredRestores.h"
#include "MarkdownBuildOptions.h"

#include "quenbry/text/AttributedString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quenbry::ax {

// The waits of one paste, in microseconds.
struct PasteTiming {
    std::uint32_t settleUs = 0;       // between writing the pasteboard and Command+V
    std::uint32_t consumeWaitUs = 0;  // how long a lazy paste waits for the target to read
    std::uint32_t restoreDelayUs = 0; // added to the consume wait before the user's pasteboard comes back
    bool asynchronousRestore = true;  // restore later, off the caller's thread

    static PasteTiming native() { return {80000, 260000, 650000, true}; }
    static PasteTiming chromium() { return {140000, 480000, 2000000, true}; }
};

// A field's state before an insertion.
struct AddonFieldSnapshot {
    std::optional<std::int32_t> characterCount;
    std::optional<platform::AXRange> selectedRange;
    std::optional<std::string> value;
};

// Pasteboard type to its bytes, in the order the types were added.
using LazyPayload = std::vector<std::pair<std::string, std::string>>;

struct BlindPasteOutcome {
    bool dispatched = false;
    bool consumed = false;
    std::uint32_t waitedUs = 0;
};

// The rich-text builder's rules for the addon, logging to the debug log.
textinsertion::MarkdownBuildOptions addonRichTextOptions();

// Virtual key codes of the shortcuts the addon posts with Command.
namespace keycode {
inline constexpr std::uint16_t z = 6;
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t v = 9;
} // namespace keycode

// The ways text gets into another application's field: an accessibility
// write with its verification poll, a paste through the general pasteboard
// (plain, rich, or from a lazily provided item that tells whether the target
// read it) with the user's pasteboard put back afterwards, typing, and
// Command shortcuts. Every wait sleeps on the platform clock; restores that
// are not waited for go to `restores`. Called under the addon lock.
class InsertionMethods {
public:
    InsertionMethods(AppElementHelpers& helpers, DeferredRestores& restores);

    // Command + `keyCode`, after releasing the Shift, Option and Control keys.
    void postKeyCombo(std::uint16_t keyCode);
    // Unicode key events of at most 20 UTF-16 units (a surrogate pair is
    // never split), 3 ms apart. False when the keyboard cannot post.
    bool typeText(const std::string& text);

    using PasteboardSnapshot = textinsertion::TextInsertionCore::PasteboardSnapshot;
    // A deep copy of the pasteboard. Restores still pending run first, so a
    // snapshot never holds the addon's own temporary contents.
    PasteboardSnapshot snapshotPasteboard();
    // Puts the snapshot back unless someone wrote after `expectedChangeCount`.
    void restorePasteboard(const PasteboardSnapshot& snapshot, std::int64_t expectedChangeCount);

    // Writes the text (with the transient marker), posts Command+V and puts
    // the user's pasteboard back later. False when the write failed (the
    // pasteboard is then restored at once).
    bool insertViaClipboard(const std::string& text, const PasteTiming& timing);
    bool insertViaRichClipboard(const text::AttributedString& rich, const std::string& plain, const PasteTiming& timing,
                                bool includeRtf);
    // The text left on the pasteboard for the user to paste. False when it
    // could not be written; the user's pasteboard is then as it was.
    bool writeTextToClipboard(const std::string& text);
    bool writeRichTextToClipboard(const text::AttributedString& rich, const std::string& plain);
    // RTF (when `includeRtf` and it can be made), HTML and the plain text.
    LazyPayload richPayload(const text::AttributedString& rich, const std::string& plain, bool includeRtf);
    static LazyPayload plainPayload(const std::string& text);
    // Pastes an item whose data is provided only when a reader asks, waiting
    // up to the consume wait for the target to ask.
    BlindPasteOutcome blindPasteLazy(const LazyPayload& payload, const PasteTiming& timing, bool restoreNow);

    AddonFieldSnapshot fieldSnapshot(AXElement element);
    // Sets "AXSelectedText" and confirms it with three verification attempts.
    bool insertViaAX(AXElement element, const std::string& text);
    bool verifyInsertion(AXElement element, const std::string& text, const AddonFieldSnapshot& snapshot, int attempts);

    void sleepMicroseconds(std::uint64_t us);

private:
    // Snapshot, write with `write`, settle, Command+V, restore later.
    bool pasteWith(const std::function<bool(platform::Pasteboard&)>& write, const PasteTiming& timing);
    bool writeRichItem(platform::Pasteboard& pasteboard, const text::AttributedString& rich, const std::string& plain,
                       bool transient, bool includeRtf);
    void scheduleRestore(const PasteboardSnapshot& snapshot, std::int64_t changeCount, std::uint64_t delayUs, bool asynchronous);
    bool confirmedOnce(AXElement element, const std::string& text, const AddonFieldSnapshot& snapshot);

    AppElementHelpers& helpers_;
    DeferredRestores& restores_;
};

} // namespace quenbry::ax
