#pragma once

#include "Bridge/BridgeModels.h"

#include <optional>
#include <string>
#include <vector>

namespace quenbry::widget {

enum class SelectionLauncherContent { trigger, actions, loading, recording, toneMenu, styleNudge };
enum class PolishSurface { chip, edge };
enum class SelectionActionRegion { polish, voice };

// The selection assistant (monitor, bubble, launcher, inline polish, voice
// commands, host selection requests) as the application delegate drives it.
class SelectionAssistant {
public:
    virtual ~SelectionAssistant() = default;

    // Lifecycle and settings.
    virtual void configure(bool enabled, WidgetInteractionMode mode) = 0;
    virtual void applySettings(bool enabled, WidgetInteractionMode mode) = 0;
    virtual void restartMonitor() = 0;
    virtual void teardown() = 0;
    virtual void hideBubble() = 0;
    virtual void scheduleDebouncedRefresh() = 0;

    // Tones offered by the bubble.
    virtual void updateBubbleTones(const std::vector<BridgeToneOption>& options, const std::string& activeToneId,
                                   const std::string& toneLabel) = 0;

    // A tone application started from the bubble and waiting for the host.
    virtual bool isToneApplicationPending() const = 0;
    virtual void noteToneProcessingSeen() = 0;
    virtual bool wasToneProcessingSeen() const = 0;
    virtual void hideBubbleAfterToneApplication() = 0;

    // The selection voice command's marks.
    virtual bool isVoiceCommandActive() const = 0;
    virtual bool isVoiceCommandStopped() const = 0;
    virtual bool didVoiceCommandRecord() const = 0;
    virtual void markVoiceCommandRecorded() = 0;
    virtual void markVoiceCommandStopped() = 0;
    virtual void clearVoiceCommand() = 0; // clears the active and stopped marks

    // Launcher content and the voice command's visuals.
    virtual SelectionLauncherContent launcherContent() const = 0;
    virtual void showLauncherContent(SelectionLauncherContent content) = 0;
    virtual void setLauncherWaveformActive(bool active) = 0;
    virtual void feedLauncherSamples(const std::vector<float>& samples) = 0;
    virtual void retireVoiceCommandChip() = 0;

    // Preview requests, inline polish and the bubble's text.
    virtual std::optional<std::string> pendingPreviewRequestId() const = 0;
    virtual void clearPendingPreview() = 0;
    virtual bool isInlinePolishActive() const = 0;
    virtual void keepBubbleOpenWithText(const std::string& text) = 0;
    virtual void setBubbleText(const std::string& text) = 0;
    virtual void commitInlinePolish() = 0;
    virtual void cancelInlinePolish() = 0;

    // Tour restrictions of the actions view; returns whether it changed (the
    // view then clears its hover and lays out its buttons without animation).
    virtual bool restrictActions(std::optional<SelectionActionRegion> region) = 0;

    // Panel callbacks routed to the assistant.
    virtual void beginEdgePolish() = 0;
    virtual void startEdgeVoiceCommand() = 0;
    virtual void edgeToneMenuSelect(int index) = 0;
    virtual void edgeToneMenuApply(int index) = 0;
    virtual void edgeToneMenuDismiss() = 0;
    virtual void dismissStyleNudge() = 0;
    virtual void refreshAccentColours() = 0;

    // Channels handled by the assistant.
    virtual void handlePasteResult(const BridgeMessage& message) = 0;
    virtual void handleReadSelection(const BridgeMessage& message) = 0;
    virtual void handleGetFrontmostContext(const BridgeMessage& message) = 0;
    virtual void handleHostSelectionResult(const BridgeMessage& message) = 0;
    virtual void handleHostSelectionChanged(const BridgeMessage& message) = 0;
};

} // namespace quenbry::widget
