/*
 * Puts text into another application's field through the general pasteboard, through an
 * accessibility write, by typing, or with Command shortcuts. A paste snapshots the pasteboard
 * after running pending restores, lets a writer fill it, records the change count, waits the
 * settle time and posts Command+V. It then brings the snapshot back at once, after a sleep, or
 * later through `restores_`. The lazy variant serves its data from a provider that flags, through
 * shared state, whether the target asked for it. An accessibility write sets "AXSelectedText" and
 * then polls `confirmedOnce` against a field snapshot taken before the write.
 */
#include "InsertionMethods.h"

#include "AxDebugLog.h"
#include "CheckedArithmetic.h"
#include "MarkdownAttributedBuilder.h"

#include "quenbry/text/Utf8.h"

#include <atomic>
#include <memory>

namespace quenbry::ax {

namespace pt = platform::pasteboardtype;
using textinsertion::MarkdownAttributedBuilder;
using textinsertion::MarkdownBuildOptions;
using textinsertion::checkedAdd;

namespace {

// Poll step while waiting for a lazy item to be read. With the native consume wait of 260000 µs
// this is at most 52 polls.
constexpr std::uint32_t kConsumePollUs = 5000;
// Sleep before each verification check. With three attempts, `insertViaAX` sleeps at most 120 ms
// before it gives up.
constexpr std::uint32_t kVerifyDelayUs = 40000;
constexpr int kInsertViaAXAttempts = 3;

// Ranges read and compared in this file count UTF-16 units, not bytes. For example "é" is 2 bytes
// but 1 unit.
std::int64_t utf16Length(std::string_view text) { return static_cast<std::int64_t>(text::utf8::utf16Length(text)); }

// What the lazily written item serves, and whether anyone asked for it. The
// pasteboard may ask from its own thread, hence the atomic.
struct LazyProviderState {
    // The provider's own copy of the data, owned through a shared pointer so it stays valid for as
    // long as the provider exists.
    LazyPayload payload;
    // Set by the provider on any request, even for a type it does not hold.
    std::atomic<bool> consumed{false};
};

} // namespace

// Each line the builder emits goes to the debug log.
MarkdownBuildOptions addonRichTextOptions() {
    return MarkdownBuildOptions::addon([](const std::string& line) { axLogBuilderLine(line); });
}

InsertionMethods::InsertionMethods(AppElementHelpers& helpers, DeferredRestores& restores) : helpers_(helpers), restores_(restores) {}

// Converts to seconds for the platform clock; for example 40000 µs becomes 0.04 s.
void InsertionMethods::sleepMicroseconds(std::uint64_t us) {
    helpers_.services().clock.sleep(runtime::Seconds(static_cast<double>(us) / 1e6));
}

// The code is taken as a shortcut key unchanged, so only values such as those in `keycode` make
// sense here.
void InsertionMethods::postKeyCombo(std::uint16_t keyCode) {
    helpers_.reader().postCommandShortcut(static_cast<textinsertion::TextInsertionCore::ShortcutKey>(keyCode));
}

bool InsertionMethods::typeText(const std::string& text) {
    // Without a keyboard service it reports failure without asking the reader to type.
    if (helpers_.services().keyboard == nullptr) {
        return false;
    }
    return helpers_.reader().typeText(text);
}

InsertionMethods::PasteboardSnapshot InsertionMethods::snapshotPasteboard() {
    // A restore still waiting would find its own change count and put the
    // user's contents back later; a snapshot taken before it would hold the
    // previous paste's temporary text and bring that back instead.
    restores_.runAllNow();
    return helpers_.reader().capturePasteboard();
}

void InsertionMethods::restorePasteboard(const PasteboardSnapshot& snapshot, std::int64_t expectedChangeCount) {
    helpers_.reader().restorePasteboard(snapshot, expectedChangeCount);
}

// The synchronous path blocks the caller for the whole delay. The asynchronous path captures the
// snapshot by value and `this`, and the restore runs against this object once the delay ends.
void InsertionMethods::scheduleRestore(const PasteboardSnapshot& snapshot, std::int64_t changeCount, std::uint64_t delayUs,
                                       bool asynchronous) {
    if (!asynchronous) {
        sleepMicroseconds(delayUs);
        restorePasteboard(snapshot, changeCount);
        return;
    }
    restores_.schedule(runtime::Seconds(static_cast<double>(delayUs) / 1e6),
                       [this, snapshot, changeCount] { restorePasteboard(snapshot, changeCount); });
}

bool InsertionMethods::pasteWith(const std::function<bool(platform::Pasteboard&)>& write, const PasteTiming& timing) {
    platform::Pasteboard* pasteboard = helpers_.services().pasteboard;
    if (pasteboard == nullptr) {
        return false;
    }
    // The snapshot must precede the write; otherwise it would capture the temporary text instead
    // of the user's contents.
    const PasteboardSnapshot snapshot = snapshotPasteboard();
    if (!write(*pasteboard)) {
        // A failed write is undone at once, with no change count to match.
        helpers_.reader().restorePasteboard(snapshot, std::nullopt);
        return false;
    }
    // The count right after the write identifies our own contents. A restore keyed to it will not
    // overwrite anything written later.
    const std::int64_t written = pasteboard->changeCount();
    sleepMicroseconds(timing.settleUs);
    postKeyCombo(keycode::v);
    // If the count moved after Command+V, someone else wrote to the pasteboard, so no restore is
    // scheduled. The delay is computed in 64 bits; the native timing gives 260000 + 650000 =
    // 910000 µs.
    if (pasteboard->changeCount() == written) {
        scheduleRestore(snapshot, written, std::uint64_t{timing.consumeWaitUs} + timing.restoreDelayUs, timing.asynchronousRestore);
    }
    return true;
}

bool InsertionMethods::insertViaClipboard(const std::string& text, const PasteTiming& timing) {
    return pasteWith(
        [&text](platform::Pasteboard& pasteboard) {
            // The pasted item carries the plain string plus an empty transient marker, as a single
            // item.
            pasteboard.clearContents();
            platform::PasteboardItem item;
            item.set(pt::string, text);
            item.set(pt::transient, "");
            return pasteboard.writeItems({item});
        },
        timing);
}

bool InsertionMethods::insertViaRichClipboard(const text::AttributedString& rich, const std::string& plain,
                                              const PasteTiming& timing, bool includeRtf) {
    return pasteWith(
        [&](platform::Pasteboard& pasteboard) { return writeRichItem(pasteboard, rich, plain, true, includeRtf); }, timing);
}

// Types are added in the order RTF, HTML, plain. RTF needs both `includeRtf` and a font service.
// An empty RTF or HTML result is left out, but the plain string is always appended, so the payload
// is never empty.
LazyPayload InsertionMethods::richPayload(const text::AttributedString& rich, const std::string& plain, bool includeRtf) {
    LazyPayload payload;
    const MarkdownBuildOptions options = addonRichTextOptions();
    if (includeRtf && helpers_.services().fonts != nullptr) {
        std::string rtf = MarkdownAttributedBuilder::rtfData(rich, *helpers_.services().fonts, options);
        if (!rtf.empty()) {
            payload.emplace_back(pt::rtf, std::move(rtf));
        }
    }
    std::string html = MarkdownAttributedBuilder::semanticHTML(rich, options);
    if (!html.empty()) {
        payload.emplace_back(pt::html, std::move(html));
    }
    payload.emplace_back(pt::string, plain);
    return payload;
}

LazyPayload InsertionMethods::plainPayload(const std::string& text) { return {{std::string(pt::string), text}}; }

bool InsertionMethods::writeRichItem(platform::Pasteboard& pasteboard, const text::AttributedString& rich, const std::string& plain,
                                     bool transient, bool includeRtf) {
    // Clears first so the single new item replaces every existing type. The transient marker is
    // set only for pastes, not for text left for the user.
    pasteboard.clearContents();
    platform::PasteboardItem item;
    for (auto& [type, bytes] : richPayload(rich, plain, includeRtf)) {
        item.set(type, std::move(bytes));
    }
    if (transient) {
        item.set(pt::transient, "");
    }
    return pasteboard.writeItems({item});
}

bool InsertionMethods::writeTextToClipboard(const std::string& text) {
    if (helpers_.services().pasteboard == nullptr) {
        return false;
    }
    // On success nothing is restored: the text is meant to stay on the pasteboard.
    const PasteboardSnapshot previous = snapshotPasteboard();
    if (helpers_.reader().writeTextToClipboard(text)) {
        return true;
    }
    // Neither lose the user's clipboard nor pretend the text waits there.
    helpers_.reader().restorePasteboard(previous, std::nullopt);
    return false;
}

bool InsertionMethods::writeRichTextToClipboard(const text::AttributedString& rich, const std::string& plain) {
    platform::Pasteboard* pasteboard = helpers_.services().pasteboard;
    if (pasteboard == nullptr) {
        return false;
    }
    const PasteboardSnapshot previous = snapshotPasteboard();
    if (writeRichItem(*pasteboard, rich, plain, false, true)) {
        return true;
    }
    helpers_.reader().restorePasteboard(previous, std::nullopt);
    return false;
}

BlindPasteOutcome InsertionMethods::blindPasteLazy(const LazyPayload& payload, const PasteTiming& timing, bool restoreNow) {
    platform::Pasteboard* pasteboard = helpers_.services().pasteboard;
    // With nothing to offer or no pasteboard, it returns an all-false outcome and the pasteboard
    // is untouched.
    if (payload.empty() || pasteboard == nullptr) {
        return {};
    }
    const PasteboardSnapshot snapshot = snapshotPasteboard();
    pasteboard->clearContents();

    auto state = std::make_shared<LazyProviderState>();
    state->payload = payload;
    platform::PasteboardLazyItem lazy;
    // Each type is declared without data; the bytes are produced only when a reader asks for that
    // type.
    for (const auto& entry : payload) {
        lazy.item.flavours.push_back({entry.first, std::nullopt});
    }
    lazy.item.set(pt::transient, "");
    // Called by the pasteboard, possibly on its own thread. It returns the first entry whose type
    // matches, or nothing.
    lazy.provider = [state](std::string_view type) -> std::optional<std::string> {
        state->consumed = true;
        for (const auto& [held, bytes] : state->payload) {
            if (held == type) {
                return bytes;
            }
        }
        return std::nullopt;
    };
    if (!pasteboard->writeLazyItem(std::move(lazy))) {
        helpers_.reader().restorePasteboard(snapshot, std::nullopt);
        return {};
    }

    const std::int64_t written = pasteboard->changeCount();
    // A zero settle time posts Command+V without sleeping.
    if (timing.settleUs > 0) {
        sleepMicroseconds(timing.settleUs);
    }
    postKeyCombo(keycode::v);
    BlindPasteOutcome outcome{true, false, 0};
    // Re-reads the flag before every poll and stops once it is set or the waited time reaches the
    // consume wait. With a consume wait of 0, only the immediate read counts.
    while (!(outcome.consumed = state->consumed.load()) && outcome.waitedUs < timing.consumeWaitUs) {
        sleepMicroseconds(kConsumePollUs);
        outcome.waitedUs += kConsumePollUs;
    }
    axLog("BlindPasteLazy: consumed=%d waited=%uus types=%lu", outcome.consumed ? 1 : 0, outcome.waitedUs,
          static_cast<unsigned long>(payload.size()));
    // An immediate restore follows the wait. Otherwise the restore is always asynchronous,
    // whatever `asynchronousRestore` says.
    if (restoreNow) {
        restorePasteboard(snapshot, written);
    } else {
        scheduleRestore(snapshot, written, std::uint64_t{timing.consumeWaitUs} + timing.restoreDelayUs, true);
    }
    return outcome;
}

AddonFieldSnapshot InsertionMethods::fieldSnapshot(AXElement element) {
    return AddonFieldSnapshot{helpers_.characterCount(element), helpers_.reader().selectedTextRange(element),
                              helpers_.reader().elementValue(element)};
}

bool InsertionMethods::insertViaAX(AXElement element, const std::string& text) {
    // Taken before the write so that `confirmedOnce` can compare the field against its earlier
    // state. A rejected write returns false without polling.
    const AddonFieldSnapshot snapshot = fieldSnapshot(element);
    if (helpers_.services().accessibility.setAttributeValue(element, "AXSelectedText", text) != platform::axerror::success) {
        return false;
    }
    return verifyInsertion(element, text, snapshot, kInsertViaAXAttempts);
}

bool InsertionMethods::verifyInsertion(AXElement element, const std::string& text, const AddonFieldSnapshot& snapshot,
                                       int attempts) {
    // Each attempt sleeps before checking, so even a successful insert costs at least one 40 ms
    // delay.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        sleepMicroseconds(kVerifyDelayUs);
        if (confirmedOnce(element, text, snapshot)) {
            return true;
        }
    }
    return false;
}

// The checks run from strongest to weakest, and any one of them confirms the insert. First, the
// text reads back at the old selection start. Second, the character count changed as expected.
// Third, the caret moved forward. Last, the value changed and contains the text.
bool InsertionMethods::confirmedOnce(AXElement element, const std::string& text, const AddonFieldSnapshot& snapshot) {
    const std::int64_t length = utf16Length(text);
    if (snapshot.selectedRange) {
        if (helpers_.readStringForRange(element, snapshot.selectedRange->location, length) == text) {
            return true;
        }
    }
    if (snapshot.characterCount) {
        if (const auto current = helpers_.characterCount(element)) {
            // The count check requires current + replaced selection = before + inserted. For
            // example, with before 10, a 3-unit selection and a 5-unit text, it expects 12. An
            // overflow in `checkedAdd` yields no value, so the exact test fails.
            const std::int64_t before = *snapshot.characterCount;
            const std::int64_t replaced = snapshot.selectedRange ? snapshot.selectedRange->length : 0;
            const auto now = checkedAdd(*current, replaced);
            if (now && now == checkedAdd(before, length)) {
                return true;
            }
            // Looser test: the count grew by at least half the text. Inserting 9 units into 10
            // passes once the count reaches 14.
            if (*current > before && *current >= before + length / 2) {
                return true;
            }
        }
    }
    if (snapshot.selectedRange) {
        if (const auto current = helpers_.reader().selectedTextRange(element)) {
            const std::int64_t old = snapshot.selectedRange->location;
            const auto advanced = checkedAdd(old, length);
            // The caret collapsed just after the inserted text: an old location of 10 and length 5
            // expect location 15 and length 0.
            if (advanced && current->location == *advanced && current->length == 0) {
                return true;
            }
            const auto halfway = checkedAdd(old, length / 2);
            // Partial progress also counts. With an old location of 10 and length 5, any caret at
            // 12 or beyond passes.
            if (halfway && current->location > old && current->location >= *halfway) {
                return true;
            }
        }
    }
    if (const auto value = helpers_.reader().elementValue(element)) {
        // Without an earlier value to compare against, only the presence of the text, or an empty
        // text, confirms.
        if (!snapshot.value) {
            return text.empty() || value->find(text) != std::string::npos;
        }
        if (*value == *snapshot.value) {
            return false;
        }
        if (text.empty() || value->find(text) != std::string::npos) {
            return true;
        }
        // Measured in bytes: a 10-byte text passes once the value has grown by at least 5 bytes.
        const auto grown = static_cast<std::int64_t>(value->size()) - static_cast<std::int64_t>(snapshot.value->size());
        return grown >= static_cast<std::int64_t>(text.size() / 2);
    }
    return false;
}

} // namespace quenbry::ax
