/*
 * Declares the records that bridge payloads carry, the enums with their wire-name lookups, and one
 * decoder per record. Required fields are plain members with defaults, and optional ones are
 * std::optional, left nullopt when the key is missing. decodePayload joins the two halves: it
 * takes a BridgeMessage and one of the record decoders and turns a missing payload or a
 * DecodingError into an `error` string.
 */
#pragma once

#include "Bridge/BridgeMessage.h"
#include "Bridge/PayloadDecoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenbry::widget {

// Each enumerator needs an entry in its table in BridgeModels.cpp; without one, rawValue returns
// an empty view and the value can never be decoded.
enum class BridgePhase { idle, recording };
enum class WidgetPlacement { left, right };
enum class WidgetVisibilityMode { alwaysVisible, activeOnly, edgePeek };
enum class WidgetMode { everyday, pro };
enum class WidgetInteractionMode { off, onlyBubble, onlyBubbleEverywhere };

// These return the wire name, such as "only_bubble_everywhere" for onlyBubbleEverywhere.
std::string_view rawValue(BridgePhase value);
std::string_view rawValue(WidgetPlacement value);
std::string_view rawValue(WidgetVisibilityMode value);
std::string_view rawValue(WidgetMode value);
std::string_view rawValue(WidgetInteractionMode value);

struct BridgeToneOption {
    std::string id;
    std::string label;
    std::string description;
    bool operator==(const BridgeToneOption&) const = default;
};

struct BridgeShellState {
    // The default applies only to a default-constructed record; decoding always sets the phase
    // from the payload.
    BridgePhase phase = BridgePhase::idle;
    std::string hotkeyLabel;
    std::optional<std::string> primaryHotKey;
    std::optional<std::string> pushToTalkHotKey;
    std::optional<bool> pushToTalkSuspended;
    std::optional<WidgetPlacement> widgetPlacement;
    std::optional<WidgetVisibilityMode> widgetVisibilityMode;
    // Three states: absent, true or false.
    std::optional<bool> pauseMediaWhileRecording;
    std::optional<WidgetMode> widgetMode;
    bool operator==(const BridgeShellState&) const = default;
};

struct BridgeRecordingPatch {
    // Required in the payload; the zero default appears only on a default-constructed record.
    double audioLevel = 0;
    std::vector<double> audioSamples;
    bool hasTranscript = false;
    // Optional, unlike the three required fields above.
    std::optional<bool> isConnecting;
    bool operator==(const BridgeRecordingPatch&) const = default;
};

struct BridgeReviewPatch {
    std::vector<BridgeToneOption> toneOptions;
    std::string activeToneId;
    std::string toneLabel;
    bool isProcessing = false;
    bool hasTranscript = false;
    bool operator==(const BridgeReviewPatch&) const = default;
};

// The toast and paste-dialog fields that snapshots and overlay patches share.
struct BridgeOverlayFields {
    std::optional<std::string> toast;
    std::optional<std::string> pasteText;
    std::optional<std::string> pasteFooterText;
    std::optional<std::string> pasteActionLabel;
    std::optional<std::string> pasteActionSection;
    std::optional<bool> pastePersist;
    // AnyCodableValue turns a number like 1500.0 into the int case, so an integral value written
    // with a fraction still arrives as an integer.
    std::optional<std::int64_t> pasteDismissAfterMs;
    std::optional<bool> pasteReminderMode;
    std::optional<std::string> pasteUndoActionId;
    bool operator==(const BridgeOverlayFields&) const = default;
};

// An overlay patch also chooses the dialog's tones; a snapshot takes them from
// its own tone fields.
struct BridgeOverlayPatch : BridgeOverlayFields {
    // nullopt means the key was absent, which is kept apart from an explicitly empty list.
    std::optional<std::vector<BridgeToneOption>> pasteToneOptions;
    std::optional<std::string> pasteActiveToneId;
    std::optional<bool> pasteToneUpdate;
    bool operator==(const BridgeOverlayPatch&) const = default;
};

// The full state: the shell fields (phase through widget mode) followed by
// the selection, recording, review and overlay fields.
struct BridgeSnapshot {
    // Decoded from the same flat payload as the fields below it.
    BridgeShellState shell;
    std::optional<bool> bubbleEnabled;
    std::optional<WidgetInteractionMode> widgetInteractionMode;
    std::optional<std::string> bubbleWidgtTooltip;
    double audioLevel = 0;
    std::vector<double> audioSamples;
    bool hasTranscript = false;
    std::vector<BridgeToneOption> toneOptions;
    std::string activeToneId;
    std::string toneLabel;
    bool isProcessing = false;
    // The toast and paste fields, read from the top level of the payload.
    BridgeOverlayFields overlay;
    // Defaulted equality compares every member, nested shell and overlay records included.
    bool operator==(const BridgeSnapshot&) const = default;
};

// Record decoders; each throws DecodingError.
BridgeToneOption decodeToneOption(const PayloadDecoder& d);
// Each decoder's signature matches the function-pointer parameter of decodePayload, so any of them
// can be passed to it.
BridgeShellState decodeShellState(const PayloadDecoder& d);
BridgeRecordingPatch decodeRecordingPatch(const PayloadDecoder& d);
BridgeReviewPatch decodeReviewPatch(const PayloadDecoder& d);
BridgeOverlayPatch decodeOverlayPatch(const PayloadDecoder& d);
BridgeSnapshot decodeSnapshot(const PayloadDecoder& d);

// Decodes the message's payload as a record: a missing payload fails with
// "missing payload"; otherwise the record's decoding rules apply. On failure
// `error` holds the error's description.
template <typename Record>
std::optional<Record> decodePayload(Record (*decode)(const PayloadDecoder&), const BridgeMessage& message,
                                    std::string& error) {
    // This also covers a "payload" that was JSON null, since decodeBridgeMessage treats null as
    // absent.
    if (!message.payload) {
        error = "missing payload";
        return std::nullopt;
    }
    try {
        // Only DecodingError becomes an error string; any other exception leaves this function.
        return decode(PayloadDecoder(*message.payload));
    } catch (const DecodingError& e) {
        error = e.what();
        return std::nullopt;
    }
}

} // namespace quenbry::widget
