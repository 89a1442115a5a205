// Handlers of the host's state channels: snapshot, shell, recording, review
// and overlay patches.
#include "App/AppDelegate.h"
#include "Shared/TextUtil.h"

#include "quenbry/text/Utf8.h"

namespace quenbry::widget {

void AppDelegate::handleStateChanged(const BridgeMessage& message) {
    std::string error;
    auto snapshot = decodePayload(decodeSnapshot, message, error);
    // A snapshot that fails to decode is dropped whole, leaving all earlier state in place.
    if (!snapshot) {
        logLine("failed to decode snapshot: " + error);
        return;
    }
    const BridgeSnapshot& s = *snapshot;
    bridgeActiveToneId = trimWhitespace(s.activeToneId);
    // When the setting is absent, media is paused while recording.
    components_.mediaPause->setEnabled(s.shell.pauseMediaWhileRecording.value_or(true));
    // Runs first so that currentPhase, the hotkeys and the suspension are current for the calls
    // that follow.
    syncPhaseState(s.shell.phase, s.shell.primaryHotKey, s.shell.pushToTalkHotKey, s.shell.pushToTalkSuspended);
    updateVoiceCommandLifecycle(s.shell.phase, s.isProcessing);
    panel_->cacheTones(s.toneOptions, s.activeToneId);
    panel_->applyShellState(s.shell);
    // No isConnecting: a snapshot switches the connecting look off.
    panel_->applyRecordingPatch({s.audioLevel, s.audioSamples, s.hasTranscript, std::nullopt});
    // The loading look shows only while the host processes and the panel is still in its recording
    // phase.
    panel_->setRecordingViewLoading(s.isProcessing && panel_->currentPhase() == BridgePhase::recording);

    // The overlay copy gains the snapshot's top-level tone data before it reaches the panel.
    BridgeOverlayPatch overlay{s.overlay};
    overlay.pasteToneOptions = s.toneOptions;
    overlay.pasteActiveToneId = s.activeToneId;
    panel_->applyOverlayPatch(overlay);

    applySelectionSettings(s.bubbleEnabled, s.widgetInteractionMode);

    SelectionAssistant& assistant = *components_.selectionAssistant;
    assistant.updateBubbleTones(s.toneOptions, s.activeToneId, s.toneLabel);
    // While processing, the tone application is noted and the bubble stays. Afterwards it hides
    // only if processing was seen or a toast arrived, so a snapshot from before processing began
    // does not close it early. Both paths schedule a refresh.
    if (assistant.isToneApplicationPending()) {
        if (s.isProcessing) {
            assistant.noteToneProcessingSeen();
            assistant.scheduleDebouncedRefresh();
            return;
        }
        if (assistant.wasToneProcessingSeen() || s.overlay.toast) {
            assistant.hideBubbleAfterToneApplication();
        }
    }
    assistant.scheduleDebouncedRefresh();
}

void AppDelegate::applySelectionSettings(std::optional<bool> bubbleEnabled, std::optional<WidgetInteractionMode> mode) {
    const bool wasEnabled = selectionBubbleEnabled;
    // A missing flag means enabled. A missing mode becomes onlyBubbleEverywhere when enabled and
    // off when disabled.
    const bool enabled = bubbleEnabled.value_or(true);
    selectionBubbleEnabled = enabled;
    selectionBubbleInteractionMode =
        mode.value_or(enabled ? WidgetInteractionMode::onlyBubbleEverywhere : WidgetInteractionMode::off);
    SelectionAssistant& assistant = *components_.selectionAssistant;
    assistant.applySettings(selectionBubbleEnabled, selectionBubbleInteractionMode);
    // The first call configures the assistant; later ones only restart its monitor.
    if (!selectionBubbleConfigured) {
        configureSelectionAssistant();
    } else {
        assistant.restartMonitor();
    }
    // The bubble hides only when the setting turns from on to off.
    if (wasEnabled && !enabled) {
        assistant.hideBubble();
    }
}

void AppDelegate::handleShellStateChanged(const BridgeMessage& message) {
    std::string error;
    auto shell = decodePayload(decodeShellState, message, error);
    if (!shell) {
        logLine("failed to decode shell state: " + error);
        return;
    }
    components_.mediaPause->setEnabled(shell->pauseMediaWhileRecording.value_or(true));
    syncPhaseState(shell->phase, shell->primaryHotKey, shell->pushToTalkHotKey, shell->pushToTalkSuspended);
    // A shell state never ends a voice command by itself: treat it as still
    // processing.
    updateVoiceCommandLifecycle(shell->phase, true);
    panel_->applyShellState(*shell);
}

void AppDelegate::handleRecordingPatch(const BridgeMessage& message) {
    std::string error;
    auto patch = decodePayload(decodeRecordingPatch, message, error);
    if (!patch) {
        logLine("failed to decode recording patch: " + error);
        return;
    }
    panel_->applyRecordingPatch(*patch);
    SelectionAssistant& assistant = *components_.selectionAssistant;
    if (assistant.isVoiceCommandActive() && !assistant.isVoiceCommandStopped()) {
        // Samples reach the launcher only while a voice command is live and not yet stopped,
        // copied into a float vector.
        std::vector<float> samples(patch->audioSamples.begin(), patch->audioSamples.end());
        assistant.feedLauncherSamples(samples);
    }
}

void AppDelegate::handleReviewPatch(const BridgeMessage& message) {
    std::string error;
    auto patch = decodePayload(decodeReviewPatch, message, error);
    if (!patch) {
        logLine("failed to decode review patch: " + error);
        return;
    }
    panel_->cacheTones(patch->toneOptions, patch->activeToneId);
    panel_->setRecordingViewLoading(patch->isProcessing && panel_->currentPhase() == BridgePhase::recording);
    // A review patch carries no phase, so the stored phase is used.
    updateVoiceCommandLifecycle(currentPhase, patch->isProcessing);
    bridgeActiveToneId = trimWhitespace(patch->activeToneId);
    components_.selectionAssistant->updateBubbleTones(patch->toneOptions, patch->activeToneId, patch->toneLabel);
}

void AppDelegate::handleOverlayPatch(const BridgeMessage& message) {
    // Logged before decoding, so the keys appear even when decoding fails. "nil" marks a missing
    // payload or pasteText. The length counts code points, so "héllo" gives 5.
    std::string keys = "nil";
    std::string pasteTextLength = "nil";
    if (message.payload) {
        keys.clear();
        for (const auto& [key, value] : *message.payload) { // std::map: sorted
            keys += (keys.empty() ? "" : ",") + key;
        }
        if (const std::string* text = stringField(*message.payload, "pasteText")) {
            pasteTextLength = std::to_string(quenbry::text::utf8::codePointCount(*text));
        }
    }
    logLine("handleOverlayPatch: payloadKeys=[" + keys + "] rawPasteTextLen=" + pasteTextLength);
    std::string error;
    auto patch = decodePayload(decodeOverlayPatch, message, error);
    if (!patch) {
        logLine("failed to decode overlay patch: " + error);
        return;
    }
    panel_->applyOverlayPatch(*patch);
}

void AppDelegate::syncPhaseState(BridgePhase phase, const std::optional<std::string>& primaryHotKey,
                                 const std::optional<std::string>& pushToTalkHotKey,
                                 std::optional<bool> suspended) {
    // The previous phase is kept to detect transitions: idle to recording pauses media, and
    // recording to idle resumes it.
    const BridgePhase previous = currentPhase;
    currentPhase = phase;
    if (phase == BridgePhase::recording && previous == BridgePhase::idle) {
        components_.mediaPause->pauseIfPlaying();
    }
    if (phase == BridgePhase::recording) {
        // Once recording begins, a showing spotlight is hidden and retired for the rest of the
        // tour.
        if (components_.tourHighlight->isShowing()) {
            components_.tourHighlight->hide();
            tourWidgetSpotlightRetired = true;
        }
        // A recording started by an Fn hold is stopped when the key is no longer recorded as held.
        if (fnPushToTalkActive && !isFnHeld) {
            send("widget-bridge:stop-recording");
            fnPushToTalkActive = false;
            logLine("push-to-talk safety release stop");
        }
    }
    if (phase == BridgePhase::idle && previous == BridgePhase::recording) {
        // Media resumes only if MediaPause itself paused it.
        if (components_.mediaPause->didPause()) {
            components_.mediaPause->resume();
        }
        panel_->setEdgePeekPinnedOpen(false);
    }
    // At idle the push-to-talk flag is cleared unless the key is still down.
    if (phase == BridgePhase::idle && !isFnHeld) {
        fnPushToTalkActive = false;
    }
    // Missing hotkeys become empty strings, and a missing suspension means not suspended.
    updateTriggerKeys(primaryHotKey.value_or(""), pushToTalkHotKey.value_or(""));
    updatePushToTalkSuspension(suspended.value_or(false));
}

void AppDelegate::updateTriggerKeys(const std::string& primaryHotKey, const std::string& pushToTalkHotKey) {
    const std::string primary = trimWhitespace(primaryHotKey);
    const std::string pushToTalk = trimWhitespace(pushToTalkHotKey);
    // Both keys are compared after trimming; when nothing changed, no monitor is rebuilt.
    if (primary == configuredPrimaryHotkey && pushToTalk == configuredPushToTalkHotkey) {
        return;
    }
    // Taken before the assignment below, which would make the two equal.
    const bool pushToTalkChanged = pushToTalk != configuredPushToTalkHotkey;
    configuredPrimaryHotkey = primary;
    configuredPushToTalkHotkey = pushToTalk;
    // The push-to-talk monitor is rebuilt only when its own key changed; the primary monitor is
    // rebuilt whenever either key changed.
    if (pushToTalkChanged) {
        rebuildPushToTalkMonitor(pushToTalk);
    }
    rebuildPrimaryHotkeyMonitor(primary);
}

// While a voice command is unstopped, a recording phase marks it recorded and shows the recording
// launcher. The first non-recording phase after that marks it stopped, turns the waveform off and
// shows loading. Idle without processing retires the chip. For example: recording, then a
// non-recording phase, then idle with isProcessing false.
void AppDelegate::updateVoiceCommandLifecycle(BridgePhase phase, bool isProcessing) {
    SelectionAssistant& assistant = *components_.selectionAssistant;
    if (!assistant.isVoiceCommandActive()) {
        return;
    }
    if (!assistant.isVoiceCommandStopped()) {
        if (phase == BridgePhase::recording) {
            assistant.markVoiceCommandRecorded();
            if (assistant.launcherContent() != SelectionLauncherContent::recording) {
                assistant.showLauncherContent(SelectionLauncherContent::recording);
            }
            return;
        }
        if (assistant.didVoiceCommandRecord()) {
            assistant.markVoiceCommandStopped();
            assistant.setLauncherWaveformActive(false);
            if (assistant.launcherContent() != SelectionLauncherContent::loading) {
                assistant.showLauncherContent(SelectionLauncherContent::loading);
            }
        }
    }
    if (phase == BridgePhase::idle && !isProcessing) {
        assistant.retireVoiceCommandChip();
    }
}

} // namespace quenbry::widget
