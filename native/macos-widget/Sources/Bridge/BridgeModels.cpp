/*
 * Pairs each bridge enum with its wire names and decodes payload records through PayloadDecoder.
 * The same tables serve rawValue and the enum decoders, so encoding and decoding agree on every
 * name. Snapshots read the shell, overlay and other fields from one flat payload, reusing the
 * shell and overlay decoders on the same PayloadDecoder.
 */
#include "Bridge/BridgeModels.h"

#include <utility>

namespace quenbry::widget {

namespace {

// The wire names use snake_case, such as "always_visible" for alwaysVisible.
constexpr std::pair<BridgePhase, std::string_view> kPhases[] = {
    {BridgePhase::idle, "idle"}, {BridgePhase::recording, "recording"}};
constexpr std::pair<WidgetPlacement, std::string_view> kPlacements[] = {
    {WidgetPlacement::left, "left"}, {WidgetPlacement::right, "right"}};
constexpr std::pair<WidgetVisibilityMode, std::string_view> kVisibilityModes[] = {
    {WidgetVisibilityMode::alwaysVisible, "always_visible"},
    {WidgetVisibilityMode::activeOnly, "active_only"},
    {WidgetVisibilityMode::edgePeek, "edge_peek"}};
constexpr std::pair<WidgetMode, std::string_view> kModes[] = {{WidgetMode::everyday, "everyday"},
                                                              {WidgetMode::pro, "pro"}};
constexpr std::pair<WidgetInteractionMode, std::string_view> kInteractionModes[] = {
    {WidgetInteractionMode::off, "off"},
    {WidgetInteractionMode::onlyBubble, "only_bubble"},
    {WidgetInteractionMode::onlyBubbleEverywhere, "only_bubble_everywhere"}};

// A linear scan over a table of two or three entries. Every enumerator appears in its table, so an
// empty view comes back only for a value cast from outside the enumerators.
template <typename E, std::size_t N>
std::string_view lookup(E value, const std::pair<E, std::string_view> (&table)[N]) {
    for (const auto& [v, name] : table) {
        if (v == value) {
            return name;
        }
    }
    return {};
}

// Every overlay field is optional, so a payload without them decodes with all of them nullopt.
void decodeOverlayFields(const PayloadDecoder& d, BridgeOverlayFields& r) {
    r.toast = d.optionalString("toast");
    r.pasteText = d.optionalString("pasteText");
    r.pasteFooterText = d.optionalString("pasteFooterText");
    r.pasteActionLabel = d.optionalString("pasteActionLabel");
    r.pasteActionSection = d.optionalString("pasteActionSection");
    r.pastePersist = d.optionalBool("pastePersist");
    r.pasteDismissAfterMs = d.optionalInt("pasteDismissAfterMs");
    r.pasteReminderMode = d.optionalBool("pasteReminderMode");
    r.pasteUndoActionId = d.optionalString("pasteUndoActionId");
}

} // namespace

// Returns a view of a string literal, which stays valid for the whole program.
std::string_view rawValue(BridgePhase value) { return lookup(value, kPhases); }
std::string_view rawValue(WidgetPlacement value) { return lookup(value, kPlacements); }
std::string_view rawValue(WidgetVisibilityMode value) { return lookup(value, kVisibilityModes); }
std::string_view rawValue(WidgetMode value) { return lookup(value, kModes); }
std::string_view rawValue(WidgetInteractionMode value) { return lookup(value, kInteractionModes); }

BridgeToneOption decodeToneOption(const PayloadDecoder& d) {
    // A braced list evaluates left to right, so when several fields are missing, the error names
    // "id" first.
    return {d.requiredString("id"), d.requiredString("label"), d.requiredString("description")};
}

BridgeShellState decodeShellState(const PayloadDecoder& d) {
    BridgeShellState s;
    // The enum's name is passed along with the table; a string absent from the table fails the
    // decode.
    s.phase = d.requiredEnum("phase", kPhases, "BridgePhase");
    s.hotkeyLabel = d.requiredString("hotkeyLabel");
    s.primaryHotKey = d.optionalString("primaryHotKey");
    s.pushToTalkHotKey = d.optionalString("pushToTalkHotKey");
    s.pushToTalkSuspended = d.optionalBool("pushToTalkSuspended");
    s.widgetPlacement = d.optionalEnum("widgetPlacement", kPlacements, "WidgetPlacement");
    s.widgetVisibilityMode = d.optionalEnum("widgetVisibilityMode", kVisibilityModes, "WidgetVisibilityMode");
    s.pauseMediaWhileRecording = d.optionalBool("pauseMediaWhileRecording");
    s.widgetMode = d.optionalEnum("widgetMode", kModes, "WidgetMode");
    return s;
}

BridgeRecordingPatch decodeRecordingPatch(const PayloadDecoder& d) {
    BridgeRecordingPatch p;
    p.audioLevel = d.requiredDouble("audioLevel");
    p.audioSamples = d.requiredDoubleArray("audioSamples");
    p.hasTranscript = d.requiredBool("hasTranscript");
    p.isConnecting = d.optionalBool("isConnecting");
    return p;
}

BridgeReviewPatch decodeReviewPatch(const PayloadDecoder& d) {
    BridgeReviewPatch p;
    // Each element is decoded with decodeToneOption, so one bad tone fails the whole patch.
    p.toneOptions = d.requiredObjectArray<BridgeToneOption>("toneOptions", decodeToneOption);
    p.activeToneId = d.requiredString("activeToneId");
    p.toneLabel = d.requiredString("toneLabel");
    p.isProcessing = d.requiredBool("isProcessing");
    p.hasTranscript = d.requiredBool("hasTranscript");
    return p;
}

BridgeOverlayPatch decodeOverlayPatch(const PayloadDecoder& d) {
    BridgeOverlayPatch p;
    decodeOverlayFields(d, p);
    // An absent key leaves the array nullopt, which is not the same as an empty array.
    p.pasteToneOptions = d.optionalObjectArray<BridgeToneOption>("pasteToneOptions", decodeToneOption);
    p.pasteActiveToneId = d.optionalString("pasteActiveToneId");
    p.pasteToneUpdate = d.optionalBool("pasteToneUpdate");
    return p;
}

BridgeSnapshot decodeSnapshot(const PayloadDecoder& d) {
    BridgeSnapshot s;
    // The shell fields sit at the top level of the snapshot payload, beside the other fields, not
    // in a nested object.
    s.shell = decodeShellState(d);
    s.bubbleEnabled = d.optionalBool("bubbleEnabled");
    s.widgetInteractionMode = d.optionalEnum("widgetInteractionMode", kInteractionModes, "WidgetInteractionMode");
    // The key is matched exactly as spelled, so it must stay the same on both sides of the bridge.
    s.bubbleWidgtTooltip = d.optionalString("bubbleWidgtTooltip");
    s.audioLevel = d.requiredDouble("audioLevel");
    s.audioSamples = d.requiredDoubleArray("audioSamples");
    s.hasTranscript = d.requiredBool("hasTranscript");
    s.toneOptions = d.requiredObjectArray<BridgeToneOption>("toneOptions", decodeToneOption);
    s.activeToneId = d.requiredString("activeToneId");
    s.toneLabel = d.requiredString("toneLabel");
    s.isProcessing = d.requiredBool("isProcessing");
    // The overlay fields are read from the same top level, without the tone fields that overlay
    // patches add.
    decodeOverlayFields(d, s.overlay);
    return s;
}

} // namespace quenbry::widget
