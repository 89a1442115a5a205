/*
 * Inserts text into the field that has the focus in the frontmost application. insertDetailed
 * trims the text, checks trust, optionally sends Cmd+Z, builds the rich payload, switches on
 * expanded accessibility for the frontmost and focused applications, and picks paste timing and
 * RTF use from the target's flavour. It then hands a per-call Call to replace, writableField or
 * noWritableField. Text that no field took goes onto the pasteboard through leaveForUser. Call's
 * destructor puts the switched attributes back on every return; restoreAccessibility empties the
 * list, so an earlier restore is never repeated.
 */
#include "InsertionFlow.h"

#include "AxDebugLog.h"
#include "MarkdownAttributedBuilder.h"

#include "quenbry/text/Utf8.h"
#include "quenbry/text/Whitespace.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace quenbry::ax {

using textinsertion::MarkdownAttributedBuilder;
using textinsertion::TextInsertionCore;

namespace {

// Wait after Cmd+Z before going on: 80000 microseconds is 80 ms.
constexpr std::uint32_t kUndoSettleUs = 80000;
constexpr int kReplaceVerifyAttempts = 4;
// For these focused roles there is no field to inspect, so a lazy blind paste whose verdict is
// honoured is tried.
constexpr std::string_view kOpaqueRoles[] = {"AXWindow", "AXApplication"};
// Compared with the frontmost bundle identifier, which AppInfo keeps lower-cased, so these entries
// are lower-case too.
constexpr std::string_view kComposeApps[] = {"com.apple.mail", "org.mozilla.thunderbird", "com.microsoft.outlook"};

template <std::size_t N>
bool isOneOf(const std::optional<std::string>& value, const std::string_view (&set)[N]) {
    // An absent value is never in the set.
    return value && std::find(std::begin(set), std::end(set), *value) != std::end(set);
}

// Lengths are in UTF-16 units, which is what accessibility ranges count: "é" is two UTF-8 bytes
// but one unit, and an emoji is four bytes but two units.
std::int64_t utf16Length(std::string_view text) { return static_cast<std::int64_t>(text::utf8::utf16Length(text)); }

const char* orEmpty(const std::string& bundleId) { return bundleId.empty() ? "<empty>" : bundleId.c_str(); }

} // namespace

// One call's texts, applications and the attributes it switched on.
struct InsertionFlow::Call {
    AppElementHelpers& helpers;
    std::string text;                 // T: trimmed
    text::AttributedString rich;      // R
    std::string insertion;            // I: the plain characters of R when formatted, else T
    bool formatted = false;           // F
    bool rawMarkdown = false;
    bool includeRtf = true;
    PasteTiming timing = PasteTiming::native();
    AppInfo frontmost;
    std::vector<AttributeRestore> restores;

    explicit Call(AppElementHelpers& h) : helpers(h) {}
    ~Call() { helpers.restoreAccessibility(restores); }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // A failure carries the frontmost bundle identifier, which is empty if frontmost was not yet
    // read.
    InsertionResult failure(const char* error) const {
        InsertionResult result;
        result.error = error;
        result.appBundleId = frontmost.bundleId;
        return result;
    }
    InsertionResult success(const char* method, bool verified,
                            std::optional<std::pair<std::int64_t, std::int64_t>> range = std::nullopt) const {
        InsertionResult result;
        result.success = true;
        result.method = method;
        result.appBundleId = frontmost.bundleId;
        result.range = range;
        result.verified = verified;
        return result;
    }
};

InsertionFlow::InsertionFlow(AppElementHelpers& helpers, InsertionMethods& methods) : helpers_(helpers), methods_(methods) {}

InsertionResult InsertionFlow::insertDetailed(const std::string& rawText, bool undoFirst,
                                              const std::optional<ReplaceRequest>& replaceRequest, bool resetFormatting) {
    Call call(helpers_);
    call.text = std::string(text::trimWhitespaceAndNewlines(rawText));
    axLog("InsertDetailed: enter chars=%lu undoFirst=%d replace=%d", static_cast<unsigned long>(utf16Length(call.text)),
          undoFirst ? 1 : 0, replaceRequest ? 1 : 0);
    // Empty after trimming: the call fails before anything is read or switched on, so the result
    // has no bundle identifier and nothing needs restoring.
    if (call.text.empty()) {
        axLog("InsertDetailed: trimmed text is nil → FAILED");
        InsertionResult result;
        result.error = "FAILED";
        return result;
    }
    // Checked before the undo, so no keystroke goes out without trust.
    if (!helpers_.services().accessibility.isProcessTrusted()) {
        axLog("InsertDetailed: AX not trusted → NO_ACCESSIBILITY");
        call.frontmost = helpers_.frontmostAppInfo();
        return call.failure("NO_ACCESSIBILITY");
    }
    if (undoFirst) {
        axLog("InsertDetailed: posting Cmd+Z (undoFirst)");
        methods_.postKeyCombo(keycode::z);
        methods_.sleepMicroseconds(kUndoSettleUs);
    }

    const platform::FontCatalog* fonts = helpers_.services().fonts;
    // Without a font catalogue the text stays plain: formatted stays false, so the rich payload is
    // never used.
    if (fonts != nullptr) {
        textinsertion::RichTextPayload built = MarkdownAttributedBuilder::build(
            call.text, *fonts, addonRichTextOptions());
        call.formatted = built.hasFormatting;
        call.rich = std::move(built.attributed);
        call.insertion = call.formatted ? built.plainText : call.text;
        if (resetFormatting && !call.formatted) {
            // Pasted as rich text that carries no formatting of the target's own.
            text::TextAttributes plainAttributes;
            plainAttributes.font = fonts->systemFont(fonts->systemFontSize());
            call.rich = text::AttributedString(call.text, plainAttributes);
            call.insertion = call.text;
            call.formatted = true;
        }
    } else {
        call.insertion = call.text;
    }
    axLog("InsertDetailed: hasFormatting=%d", call.formatted ? 1 : 0);

    call.frontmost = helpers_.frontmostAppInfo();
    axLog("InsertDetailed: frontmost app bundleId=%s pid=%d chromium=%d electron=%d", orEmpty(call.frontmost.bundleId),
          call.frontmost.pid, call.frontmost.chromium ? 1 : 0, call.frontmost.electron ? 1 : 0);
    helpers_.activateAccessibility(call.frontmost, call.restores);
    // When the focused element belongs to a process other than the frontmost one, that process is
    // switched on as well, known by its pid alone.
    if (const AXElement first = helpers_.focusedElement()) {
        const std::optional<int> pid = helpers_.elementPid(first);
        if (pid && *pid != 0 && *pid != call.frontmost.pid) {
            AppInfo owner;
            owner.pid = *pid;
            helpers_.activateAccessibility(owner, call.restores);
        }
    }

    // Focus is read again once every switch is on, so the element used below comes from the tree
    // as it stands then.
    const AXElement focused = helpers_.focusedElement();
    axLog("InsertDetailed: focusedElement %s", helpers_.describeElement(focused).c_str());
    const AppInfo target = helpers_.owningAppInfo(focused, call.frontmost);
    // Chromium and Electron targets get no RTF and the chromium timing. rawMarkdown pastes the
    // markdown source T to applications that convert markdown themselves.
    call.includeRtf = !target.chromium && !target.electron;
    call.timing = call.includeRtf ? PasteTiming::native() : PasteTiming::chromium();
    call.rawMarkdown = call.formatted && TextInsertionCore::isMarkdownAutoConvertApp(target.bundleId);
    axLog("InsertDetailed: target app bundleId=%s pid=%d chromium=%d electron=%d includeRtf=%d rawMarkdown=%d",
          orEmpty(target.bundleId), target.pid, target.chromium ? 1 : 0, target.electron ? 1 : 0, call.includeRtf ? 1 : 0,
          call.rawMarkdown ? 1 : 0);

    const AXElement writable = helpers_.resolveWritableElement(focused);
    axLog("InsertDetailed: resolved writable element %s", helpers_.describeElement(writable).c_str());
    // A replace request takes its own path even when no writable element was found; replace
    // reports that case.
    if (replaceRequest) {
        return replace(call, writable, *replaceRequest);
    }
    if (writable && helpers_.isWritableTextField(writable)) {
        axLog("InsertDetailed: element passed IsWritableTextField → success path");
        return writableField(call, writable);
    }
    return noWritableField(call, focused);
}

InsertionResult InsertionFlow::writableField(Call& call, AXElement writable) {
    // Terminal areas are typed into with the plain characters I, not pasted.
    if (helpers_.reader().elementSubrole(writable) == "AXTerminalArea") {
        axLog("InsertDetailed: element is AXTerminalArea → TypeText");
        const bool typed = methods_.typeText(call.insertion);
        axLog("InsertDetailed: TypeText returned %d", typed ? 1 : 0);
        return typed ? call.success("TYPED", true) : call.failure("FAILED");
    }
    const AddonFieldSnapshot snapshot = methods_.fieldSnapshot(writable);
    // The range starts where the selection was before the insertion and spans the inserted text in
    // UTF-16 units. Example: a selection at 10 and "héllo" give (10, 5). There is no range when
    // the snapshot had no selection.
    const auto rangeFor = [&snapshot](const std::string& inserted) -> std::optional<std::pair<std::int64_t, std::int64_t>> {
        if (!snapshot.selectedRange) {
            return std::nullopt;
        }
        return std::make_pair(snapshot.selectedRange->location, utf16Length(inserted));
    };

    // Order of tries: raw-markdown paste, rich paste, the accessibility set, then a plain paste. A
    // failed raw or rich paste goes straight to the pasteboard without the later tries.
    if (call.rawMarkdown) {
        axLog("InsertDetailed: markdown-auto-convert app → InsertViaClipboard(raw markdown)");
        if (methods_.insertViaClipboard(call.text, call.timing)) {
            axLog("InsertDetailed: raw-markdown paste succeeded → CLIPBOARD_PASTED");
            return call.success("CLIPBOARD_PASTED", true, rangeFor(call.text));
        }
        axLog("InsertDetailed: raw-markdown paste failed → WriteTextToClipboard, NO_FOCUSED_FIELD");
        return leaveForUser(call, false);
    }
    if (call.formatted) {
        axLog("InsertDetailed: formatted text → InsertViaRichClipboard");
        if (methods_.insertViaRichClipboard(call.rich, call.insertion, call.timing, call.includeRtf)) {
            axLog("InsertDetailed: InsertViaRichClipboard succeeded → CLIPBOARD_PASTED");
            return call.success("CLIPBOARD_PASTED", true, rangeFor(call.insertion));
        }
        axLog("InsertDetailed: rich paste failed → WriteRichTextToClipboard, NO_FOCUSED_FIELD");
        return leaveForUser(call, true);
    }
    axLog("InsertDetailed: trying InsertViaAX");
    if (methods_.insertViaAX(writable, call.text)) {
        axLog("InsertDetailed: InsertViaAX succeeded → AX_INSERTED");
        return call.success("AX_INSERTED", true, rangeFor(call.text));
    }
    axLog("InsertDetailed: InsertViaAX failed, trying InsertViaClipboard");
    if (methods_.insertViaClipboard(call.text, call.timing)) {
        axLog("InsertDetailed: InsertViaClipboard succeeded → CLIPBOARD_PASTED");
        return call.success("CLIPBOARD_PASTED", true, rangeFor(call.text));
    }
    axLog("InsertDetailed: both AX and clipboard paste failed → NO_FOCUSED_FIELD");
    return leaveForUser(call, false);
}

InsertionResult InsertionFlow::noWritableField(Call& call, AXElement focused) {
    axLog("InsertDetailed: else-branch (element=null OR not writable)");
    // Rich for the user only when formatted and not raw markdown; the raw-markdown case keeps T,
    // the markdown source.
    const bool richForUser = call.formatted && !call.rawMarkdown;
    if (!focused) {
        axLog("InsertDetailed: surfacing paste dialog (NO_FOCUSED_FIELD)");
        return leaveForUser(call, richForUser);
    }
    TextInsertionCore& reader = helpers_.reader();
    const std::optional<std::string> role = reader.elementRole(focused);
    const bool isWebArea = role == "AXWebArea";
    const bool isComposeApp = isOneOf(std::optional<std::string>(call.frontmost.bundleId), kComposeApps);
    bool hasInnerFocused = false;
    bool innerSettable = false;
    bool outerEditable = false;
    bool outerSettable = false;
    bool shouldBlindPaste = false;
    bool verified = true;
    // A web area gets a blind paste when it is editable, when its own selected text is settable
    // and it reports no inner focus, when the inner focused element's selected text is settable,
    // or in a compose app. Example: settable outer, unsettable inner focus, not editable and not a
    // compose app gives no paste.
    if (isWebArea) {
        const auto inner = helpers_.services().accessibility.copyAttributeValue(focused, "AXFocusedUIElement");
        if (const AXElement* innerElement = inner.as<AXElement>()) {
            hasInnerFocused = true;
            innerSettable = helpers_.isSelectedTextSettable(*innerElement);
        }
        outerEditable = reader.axBoolAttr(focused, "AXEditable");
        outerSettable = helpers_.isSelectedTextSettable(focused);
        shouldBlindPaste = outerEditable || (outerSettable && !hasInnerFocused) || innerSettable || isComposeApp;
    } else if (helpers_.isSelectedTextSettable(focused)) {
        shouldBlindPaste = true;
    } else if (isOneOf(role, kOpaqueRoles)) {
        axLog("InsertDetailed: AX-opaque app → BlindPasteLazy (verdict honoured)");
        const BlindPasteOutcome outcome = methods_.blindPasteLazy(InsertionMethods::plainPayload(call.insertion), call.timing, true);
        if (outcome.dispatched) {
            // Restored early; the emptied list leaves nothing for the destructor.
            helpers_.restoreAccessibility(call.restores);
            if (outcome.consumed) {
                return call.success("CLIPBOARD_PASTED", true);
            }
            // Left for the user like every text no field took: rich when formatted.
            return leaveForUser(call, richForUser);
        }
        // Not dispatched: the ordinary blind paste below is tried once more, and its success is
        // reported unverified.
        shouldBlindPaste = true;
        verified = false;
    }
    axLog("InsertDetailed: else-branch decisions: isWebArea=%d outerEditable=%d outerSettable=%d hasInnerFocused=%d "
          "innerSettable=%d isComposeApp=%d shouldBlindPaste=%d verified=%d bundleId=%s",
          isWebArea ? 1 : 0, outerEditable ? 1 : 0, outerSettable ? 1 : 0, hasInnerFocused ? 1 : 0, innerSettable ? 1 : 0,
          isComposeApp ? 1 : 0, shouldBlindPaste ? 1 : 0, verified ? 1 : 0, orEmpty(call.frontmost.bundleId));
    if (shouldBlindPaste) {
        axLog("InsertDetailed: else-branch blind Cmd+V (editable WKWebView or Chromium/Electron input)");
        // The opaque-role try pasted the plain characters I; this one pastes R when rich for the
        // user, else T.
        const LazyPayload payload = richForUser ? methods_.richPayload(call.rich, call.insertion, call.includeRtf)
                                                : InsertionMethods::plainPayload(call.text);
        if (methods_.blindPasteLazy(payload, call.timing, false).dispatched) {
            axLog("InsertDetailed: blind Cmd+V dispatched → CLIPBOARD_PASTED");
            return call.success("CLIPBOARD_PASTED", verified);
        }
        axLog("InsertDetailed: blind Cmd+V dispatch failed → fall through to dialog");
    }
    axLog("InsertDetailed: surfacing paste dialog (NO_FOCUSED_FIELD)");
    return leaveForUser(call, richForUser);
}

InsertionResult InsertionFlow::leaveForUser(Call& call, bool rich) {
    const bool written = rich ? methods_.writeRichTextToClipboard(call.rich, call.insertion) : methods_.writeTextToClipboard(call.text);
    if (!written) {
        axLog("InsertDetailed: the pasteboard did not take the text → FAILED");
        return call.failure("FAILED");
    }
    return call.failure("NO_FOCUSED_FIELD");
}

InsertionResult InsertionFlow::replace(Call& call, AXElement writable, const ReplaceRequest& request) {
    // The request's bundle identifier, when given, must equal the frontmost one exactly, and that
    // one is lower-cased.
    if (request.appBundleId && *request.appBundleId != call.frontmost.bundleId) {
        return call.failure("FAILED");
    }
    if (!writable) {
        return call.failure("NO_FOCUSED_FIELD");
    }
    if (!helpers_.isWritableTextField(writable)) {
        return call.failure("FAILED");
    }
    const std::optional<std::string> current = helpers_.readStringForRange(writable, request.location, request.length);
    // The range must still hold what the caller saw: the exact UTF-16 length plus the expected
    // prefix and suffix. Example: location 5, length 4, prefix "he", suffix "lo": "helo" passes,
    // "help" fails on the suffix.
    const bool accepted = current && utf16Length(*current) == request.length && current->starts_with(request.expectedPrefix) &&
                          current->ends_with(request.expectedSuffix);
    bool confirmed = false;
    if (accepted) {
        // The snapshot is taken before the change so verifyInsertion can compare against it. The
        // && chain stops at the first failing step, so text is never set when selecting the range
        // failed.
        const AddonFieldSnapshot snapshot = methods_.fieldSnapshot(writable);
        platform::Accessibility& ax = helpers_.services().accessibility;
        confirmed =
            ax.setAttributeValue(writable, "AXSelectedTextRange", platform::AXRange{request.location, request.length}) ==
                platform::axerror::success &&
            ax.setAttributeValue(writable, "AXSelectedText", call.text) == platform::axerror::success &&
            methods_.verifyInsertion(writable, call.text, snapshot, kReplaceVerifyAttempts);
    }
    // Restored before reporting in both outcomes; the destructor then has nothing left to restore.
    helpers_.restoreAccessibility(call.restores);
    if (!confirmed) {
        return call.failure("FAILED");
    }
    // The new range starts at the old location and spans the new text in UTF-16 units.
    return call.success("AX_INSERTED", true, std::make_pair(request.location, utf16Length(call.text)));
}

} // namespace quenbry::ax
