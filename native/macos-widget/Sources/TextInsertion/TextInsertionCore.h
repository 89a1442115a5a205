#pragma once

#include "FrontmostContext.h"
#include "RichTextPayload.h"
#include "TextInsertionResults.h"

#include "quenbry/platform/Accessibility.h"
#include "quenbry/platform/FileSystem.h"
#include "quenbry/platform/FontCatalog.h"
#include "quenbry/platform/Keyboard.h"
#include "quenbry/platform/Pasteboard.h"
#include "quenbry/platform/Workspace.h"
#include "quenbry/runtime/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenbry::textinsertion {

// The text insertion engine: classifies the frontmost application, finds the
// field that has keyboard focus, inserts through accessibility and verifies
// the result, reads and replaces selections. It reaches the desktop only
// through the platform interfaces it is given. Every operation is
// synchronous and blocks the caller for its short waits, which sleep on the
// given clock. One engine is used from one thread at a time.
class TextInsertionCore {
public:
    using Logger = std::function<void(const std::string& line)>;
    using AXElement = platform::AXElement;

    struct DetectionFlags {
        bool isTerminal = false;
        bool isChromiumBased = false;
        bool isElectronBased = false;
    };
    // Lower-cased bundle identifier to its classification. Filled on first
    // use of each identifier and never invalidated.
    using DetectionCache = std::map<std::string, DetectionFlags, std::less<>>;

    // The frontmost application at the moment of a call.
    struct AppContext {
        std::string bundleId; // lower-cased; "" without a frontmost application or identifier
        std::optional<std::int32_t> processIdentifier;
        bool isTerminal = false;
        bool isChromiumBased = false;
        bool isElectronBased = false;
    };

    // A field's state just before an insertion.
    struct FieldSnapshot {
        std::optional<std::int64_t> charCount;
        std::optional<TextRange> range;
        std::optional<std::string> value;
    };

    // An expanded-accessibility attribute that was switched on, and the
    // value to put back.
    struct AccessibilityAttributeRestore {
        AXElement element;
        std::string attribute;
        bool restoreValue = false;
    };

    // Where the Node addon's element rules differ from the engine's; the
    // engine's rules by default.
    struct ElementRules {
        // An element with the "AXTerminalArea" subrole accepts text.
        bool terminalAreaIsWritable = false;
        // A web area's focused element counts as its writable descendant only
        // when it passes isWritableTextField itself (instead of having a text
        // role, "AXEditable" or a readable selected range).
        bool webAreaFocusMustBeWritable = false;
    };

    struct Services {
        platform::Accessibility& accessibility;
        platform::Workspace& workspace;
        platform::FileSystem& fileSystem;
        runtime::Clock& clock;
        // Needed for pasting and typing; without them those methods fail and
        // the text ends up nowhere but in the result.
        platform::Pasteboard* pasteboard = nullptr;
        platform::Keyboard* keyboard = nullptr;
        // Needed to paste Markdown as rich text; without it every text is plain.
        const platform::FontCatalog* fonts = nullptr;
    };

    // `cache` may be shared between engines; by default each engine has its own.
    explicit TextInsertionCore(Services services, Logger logger = {}, std::shared_ptr<DetectionCache> cache = nullptr);

    void log(const std::string& line) const;
    void setElementRules(ElementRules rules) { rules_ = rules; }
    const DetectionCache& detectionCache() const { return *cache_; }

    // --- Target application context and policy ---
    AppContext detectApp();
    static bool isMarkdownAutoConvertApp(std::string_view bundleId);
    FrontmostContext detectFrontmostContext();
    // Breadth-first search below `root` for an "AXWebArea", bounded by
    // 0.25 s, 400 elements and depth 12.
    AXElement findWebAreaBounded(AXElement root);
    // (chromium, electron) from the frameworks and resources inside an
    // application bundle; (false, false) without an absolute bundle path.
    std::pair<bool, bool> detectChromiumFlags(const std::string& bundlePath);
    // Whether `relativePath` below `base` exists without escaping it.
    bool containedFileExists(const std::string& base, const std::string& relativePath) const;

    // --- Attribute helpers: absent or false on any error ---
    std::optional<std::string> axStringAttr(AXElement element, std::string_view attribute);
    bool axBoolAttr(AXElement element, std::string_view attribute);
    std::optional<bool> axOptionalBoolAttr(AXElement element, std::string_view attribute);
    std::optional<std::string> elementRole(AXElement element);
    std::optional<std::string> elementSubrole(AXElement element);
    std::optional<std::string> elementValue(AXElement element);
    std::optional<std::int64_t> numberOfCharacters(AXElement element);
    std::optional<TextRange> selectedTextRange(AXElement element);
    AXElement parentElement(AXElement element);
    AXElement focusedWindowElement(AXElement appElement);
    std::optional<std::string> currentSubstring(AXElement element, TextRange range);

    // --- Element search (a null element means none) ---
    AXElement focusedElement();
    AXElement resolveWritableElement(AXElement element);
    AXElement findWritableDescendant(AXElement element);
    bool isWritableTextField(AXElement element);
    bool hasActiveTextInputContext(AXElement element);

    // --- Insertion and verification ---
    FieldSnapshot takeSnapshot(AXElement element);
    static std::optional<TextRange> insertedRange(const FieldSnapshot& before, std::string_view text);
    InsertionVerification insertViaAX(AXElement element, const std::string& text);
    InsertionVerification verifyInsertion(AXElement element, std::string_view text, const FieldSnapshot& before);
    InsertionVerification pollVerify(AXElement element, std::string_view text, const FieldSnapshot& before, int attempts,
                                     std::uint32_t delayUs);
    bool fieldSupportsReadback(AXElement element);

    // --- Expanded accessibility mode ---
    std::vector<AccessibilityAttributeRestore> enableExpandedAccessibilityMode(const AppContext& app);
    std::optional<AccessibilityAttributeRestore> setScopedAccessibilityAttribute(AXElement element, const std::string& attribute,
                                                                                 bool value);
    void restoreExpandedAccessibilityMode(const std::vector<AccessibilityAttributeRestore>& restores);
    // Runs `operation` with the application's expanded accessibility on and
    // restores it afterwards on every path.
    template <typename Operation>
    auto withExpandedAccessibilityMode(const AppContext& app, Operation&& operation) {
        struct Restorer {
            TextInsertionCore& core;
            std::vector<AccessibilityAttributeRestore> restores;
            ~Restorer() { core.restoreExpandedAccessibilityMode(restores); }
        } restorer{*this, enableExpandedAccessibilityMode(app)};
        return std::forward<Operation>(operation)();
    }

    // --- Selection and range replacement ---
    TextSelectionOutcome readSelectedTextDetailed();
    bool isFocusedSelectionInTextInputContext();
    std::optional<std::pair<std::int64_t, std::int64_t>> currentSelectionRange();
    bool selectRange(std::int64_t location, std::int64_t length);
    std::optional<std::string> selectedText(AXElement element);
    std::optional<std::string> placeholderText(AXElement element);
    bool isPlaceholderSelection(AXElement element, const std::string& text);
    std::optional<SelectionBounds> boundsForRange(AXElement element, TextRange range);
    std::optional<SelectionBounds> selectionAnchorBounds(AXElement element, TextRange range);
    // The checked replacement (the writable element may be null).
    TextInsertOutcome replaceText(const std::string& text, AXElement element, const AppContext& app,
                                  const TextReplaceRequest& request);
    bool replaceRangeViaAX(AXElement element, const TextReplaceRequest& request, const std::string& text);
    bool verifyExpectedRange(AXElement element, const TextReplaceRequest& request);
    bool setSelectedTextRange(AXElement element, TextRange range);
    static std::optional<std::string> normalizedSelectedText(const std::optional<std::string>& text);

    // --- The insertion flow ---
    // Puts the text into the focused field by the best method the frontmost
    // application allows, verifying what can be verified; when every method
    // fails the text is left on the clipboard ("NO_FOCUSED_FIELD").
    TextInsertOutcome insertDetailed(const std::string& text, bool undoFirst = false,
                                     const std::optional<TextReplaceRequest>& replaceRequest = std::nullopt);
    TextInsertResult insert(const std::string& text);
    TextInsertResult insertWithUndo(const std::string& text);

    // --- Clipboard paste, pasteboard snapshot and typing ---
    enum class ShortcutKey : std::uint16_t { v = 9, z = 6 };
    // A deep copy of the general pasteboard's items and its change count.
    struct PasteboardSnapshot {
        std::vector<platform::PasteboardItem> items;
        std::int64_t changeCount = 0;
    };
    // Waits (microseconds) of one paste, chosen by the application's kind.
    struct PasteTimings {
        std::uint32_t restoreDelayUs;
        std::uint32_t prePasteDelayUs;
        std::uint32_t postPasteDelayUs;
    };
    static PasteTimings pasteTimings(const AppContext& app);

    PasteboardSnapshot capturePasteboard();
    static platform::PasteboardItem clonePasteboardItem(const platform::PasteboardItem& item);
    // Puts the snapshot back, unless `injectedChangeCount` is given and
    // someone wrote the pasteboard after the engine did.
    void restorePasteboard(const PasteboardSnapshot& snapshot, std::optional<std::int64_t> injectedChangeCount);
    // Writes the text and reads it back, rewriting up to four times.
    bool writePlainStringToPasteboard(platform::Pasteboard& pasteboard, const std::string& text);
    bool writeRichTextToPasteboard(platform::Pasteboard& pasteboard, const text::AttributedString& attributed,
                                   const std::string& plainText, bool includeRtf = true);
    // The temporary clipboard: snapshot, write, run `operation`, wait, then
    // restore unless someone copied meanwhile. Nothing when the write failed
    // (the snapshot is then restored at once).
    using PasteOperation = std::function<InsertionVerification()>;
    std::optional<InsertionVerification> withTemporaryClipboardText(const std::string& text, std::uint32_t restoreDelayUs,
                                                                    const PasteOperation& operation);
    std::optional<InsertionVerification> withTemporaryClipboardPlainString(const std::string& text, std::uint32_t restoreDelayUs,
                                                                           std::uint32_t prePasteDelayUs,
                                                                           const PasteOperation& operation);
    std::optional<InsertionVerification> withTemporaryClipboardRichText(const text::AttributedString& attributed,
                                                                        const std::string& plainText, std::uint32_t restoreDelayUs,
                                                                        std::uint32_t prePasteDelayUs, bool includeRtf,
                                                                        const PasteOperation& operation);
    // The verified paste (after a failed accessibility insertion).
    InsertionVerification insertViaClipboard(const std::string& text, AXElement element, bool verifyWithElement);
    // The stable paste and the rich paste (`element` may be null: unverified).
    InsertionVerification insertViaClipboardStable(const std::string& text, const AppContext& app, AXElement element);
    InsertionVerification insertViaRichClipboard(const text::AttributedString& attributed, const std::string& plainText,
                                                 const AppContext& app, AXElement element);
    // Permanent fallbacks: the text stays on the clipboard for the user.
    // False when it could not be written (after retries).
    bool writeTextToClipboard(const std::string& text);
    bool writeRichTextToClipboard(const text::AttributedString& attributed, const std::string& plainText);
    void postCommandShortcut(ShortcutKey key);
    void clearModifierKeys();
    // Types the text as Unicode key events of at most 20 UTF-16 units each;
    // false when an event could not be posted.
    bool typeText(const std::string& text);
    // Where typeText cuts a text: chunk lengths in UTF-16 units, never
    // separating the two halves of a surrogate pair.
    static std::vector<std::size_t> typingChunks(std::u16string_view units);

private:
    RichTextPayload buildPayload(const std::string& text) const;
    TextInsertOutcome insertIntoField(const std::string& text, const RichTextPayload& payload, const AppContext& app,
                                      const std::optional<TextReplaceRequest>& replaceRequest);
    TextInsertOutcome insertIntoChromium(const std::string& text, const RichTextPayload& payload, const AppContext& app,
                                         AXElement focused);
    // The payload as the permanent clipboard fallback (rich when `rich`):
    // "NO_FOCUSED_FIELD", or "FAILED" when not even the clipboard took it.
    TextInsertOutcome leaveOnClipboard(const std::string& text, const RichTextPayload& payload, bool rich, const AppContext& app);
    // Shared body of the three temporary-clipboard helpers.
    std::optional<InsertionVerification> withTemporaryClipboard(const std::function<bool(platform::Pasteboard&)>& write,
                                                                const char* failureLog, std::uint32_t restoreDelayUs,
                                                                std::uint32_t prePasteDelayUs, const PasteOperation& operation);
    void post(platform::InputEvent event);

    DetectionFlags detectAppFlags(const std::string& bundleId, const std::string& bundlePath, std::optional<int> pid);
    bool hasTerminalSubrole(int pid);
    // `webAreaNesting` counts the web areas whose focused element led here,
    // so a web area that names itself (or a ring of them) ends the search.
    bool isWritableTextField(AXElement element, int webAreaNesting);
    AXElement findWritableDescendant(AXElement element, int webAreaNesting);
    platform::AXAttributeResult read(AXElement element, std::string_view attribute);
    void sleepMicroseconds(std::uint64_t us);

    Services services_;
    Logger logger_;
    std::shared_ptr<DetectionCache> cache_;
    ElementRules rules_;
};

} // namespace quenbry::textinsertion
