/*
 * Declares the do-nothing panel, tour highlight, media pause, audio capture and selection
 * assistant, plus the factory that bundles them. Only the panel and the tour highlight keep state,
 * and only enough for their getters to agree with what was last applied to them. Every other query
 * returns a fixed value: false, an empty rect, nullopt, or the trigger launcher content. Code that
 * branches on these answers therefore always takes the path where nothing is playing, capturing,
 * pending or active.
 */
#pragma once

// Components that this build does not have yet: each keeps the state the
// application delegate reads back and otherwise does nothing, so the program
// runs its bridge and state handling end to end while the panel,
// capture, media control and selection assistant are plugged in one by one.

#include "App/AppDelegate.h"
#include "App/SelectionAssistant.h"
#include "Audio/AudioCapture.h"
#include "Audio/MediaPause.h"
#include "Overlay/TourHighlightOverlay.h"
#include "Panel/WidgetPanel.h"

namespace quenbry::widget {

class InactivePanel final : public WidgetPanel {
public:
    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    // The phase is always overwritten. Placement and visibility mode change only when the state
    // carries them, so a state that omits them keeps the previous values.
    void applyShellState(const BridgeShellState& state) override {
        phase_ = state.phase;
        placement_ = state.widgetPlacement.value_or(placement_);
        visibility_ = state.widgetVisibilityMode.value_or(visibility_);
    }
    void applyRecordingPatch(const BridgeRecordingPatch&) override {}
    void applyOverlayPatch(const BridgeOverlayPatch&) override {}
    void cacheTones(const std::vector<BridgeToneOption>&, const std::string&) override {}
    void setRecordingViewLoading(bool) override {}
    BridgePhase currentPhase() const override { return phase_; }
    WidgetPlacement placement() const override { return placement_; }
    WidgetVisibilityMode visibilityMode() const override { return visibility_; }
    void savePosition() override {}
    void orderFrontWithoutActivating() override {}
    Rect spotlightFrame() const override { return {}; }
    void setEdgePeekPinnedOpen(bool) override {}
    bool isEdgePeekTucked() const override { return false; }
    // The completion runs synchronously, before this returns, because there is nothing to animate.
    // This holds for both reveal and tuck.
    void revealEdgePeek(std::function<void()> completion) override { completion(); }
    void tuckEdgePeek(std::function<void()> completion) override { completion(); }
    void showBanner(BannerKind, WidgetPlacement) override {}
    void hideBanner(BannerKind) override {}
    void showPasteDialogMessage(const std::string&, bool) override {}

private:
    Callbacks callbacks_;
    // These defaults are what the getters report before the first applyShellState.
    BridgePhase phase_ = BridgePhase::idle;
    WidgetPlacement placement_ = WidgetPlacement::right;
    WidgetVisibilityMode visibility_ = WidgetVisibilityMode::alwaysVisible;
};

class InactiveTourHighlight final : public TourHighlightOverlay {
public:
    // The rect and text are discarded, so isShowing reflects only which of show and hide was
    // called last.
    void show(const Rect&, const std::string&) override { showing_ = true; }
    void hide() override { showing_ = false; }
    bool isShowing() const override { return showing_; }

private:
    bool showing_ = false;
};

class InactiveMediaPause final : public MediaPause {
public:
    void setEnabled(bool) override {}
    void pauseIfPlaying() override {}
    // pauseIfPlaying never pauses, so a caller that checks didPause before resuming never resumes.
    bool didPause() const override { return false; }
    void resume() override {}
};

class InactiveAudioCapture final : public AudioCapture {
public:
    // The handler is dropped, so none of the started, stopped or error capture events is ever
    // emitted.
    void setEventHandler(std::function<void(BridgeMessage)>) override {}
    void handleStart(const BridgeMessage&) override {}
    void stop() override {}
    // Reports false even after handleStart, so no capture ever appears to be running.
    bool isCapturing() const override { return false; }
    void stopForTermination() override {}
};

class InactiveSelectionAssistant final : public SelectionAssistant {
public:
    void configure(bool, WidgetInteractionMode) override {}
    void applySettings(bool, WidgetInteractionMode) override {}
    void restartMonitor() override {}
    void teardown() override {}
    void hideBubble() override {}
    void scheduleDebouncedRefresh() override {}
    void updateBubbleTones(const std::vector<BridgeToneOption>&, const std::string&, const std::string&) override {}
    // Every tone and voice command query answers false, and the mark setters store nothing, so the
    // queries stay false after the setters are called.
    bool isToneApplicationPending() const override { return false; }
    void noteToneProcessingSeen() override {}
    bool wasToneProcessingSeen() const override { return false; }
    void hideBubbleAfterToneApplication() override {}
    bool isVoiceCommandActive() const override { return false; }
    bool isVoiceCommandStopped() const override { return false; }
    bool didVoiceCommandRecord() const override { return false; }
    void markVoiceCommandRecorded() override {}
    void markVoiceCommandStopped() override {}
    void clearVoiceCommand() override {}
    // Always reports trigger, because showLauncherContent does not store its argument.
    SelectionLauncherContent launcherContent() const override { return SelectionLauncherContent::trigger; }
    void showLauncherContent(SelectionLauncherContent) override {}
    void setLauncherWaveformActive(bool) override {}
    void feedLauncherSamples(const std::vector<float>&) override {}
    void retireVoiceCommandChip() override {}
    std::optional<std::string> pendingPreviewRequestId() const override { return std::nullopt; }
    void clearPendingPreview() override {}
    bool isInlinePolishActive() const override { return false; }
    void keepBubbleOpenWithText(const std::string&) override {}
    void setBubbleText(const std::string&) override {}
    void commitInlinePolish() override {}
    void cancelInlinePolish() override {}
    // Returning false reports that the restriction never changed.
    bool restrictActions(std::optional<SelectionActionRegion>) override { return false; }
    void beginEdgePolish() override {}
    void startEdgeVoiceCommand() override {}
    void edgeToneMenuSelect(int) override {}
    void edgeToneMenuApply(int) override {}
    void edgeToneMenuDismiss() override {}
    void dismissStyleNudge() override {}
    void refreshAccentColours() override {}
    // Each channel handler drops its message without replying.
    void handlePasteResult(const BridgeMessage&) override {}
    void handleReadSelection(const BridgeMessage&) override {}
    void handleGetFrontmostContext(const BridgeMessage&) override {}
    void handleHostSelectionResult(const BridgeMessage&) override {}
    void handleHostSelectionChanged(const BridgeMessage&) override {}
};

// Every component inactive: what the program runs with until each real one lands.
AppDelegate::Components inactiveComponents();

} // namespace quenbry::widget
