#pragma once

#include "App/SelectionAssistant.h"
#include "Audio/AudioCapture.h"
#include "Audio/MediaPause.h"
#include "Bridge/StdioBridge.h"
#include "Input/ModifierChordMonitor.h"
#include "Input/ModifierDoubleTapMonitor.h"
#include "Input/ModifierSingleTapMonitor.h"
#include "Input/PushToTalkMonitor.h"
#include "Overlay/TourHighlightOverlay.h"
#include "Panel/WidgetPanel.h"
#include "Shared/Log.h"
#include "TextInsertionCore.h"

#include "quenbry/platform/Platform.h"
#include "quenbry/runtime/MainLoop.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quenbry::widget {

// The widget program's owner of every long-lived object: start-up and
// termination, channel dispatch, and the handlers of the host's state.
// Everything here runs on the main loop.
class AppDelegate : public StdioBridgeDelegate, public std::enable_shared_from_this<AppDelegate> {
public:
    // The long-lived components. The panel is made at launch and draws with
    // the platform's fonts, images and files, so its factory receives them.
    struct Components {
        std::function<std::unique_ptr<WidgetPanel>(platform::Platform&)> makePanel;
        std::unique_ptr<TourHighlightOverlay> tourHighlight;
        std::unique_ptr<MediaPause> mediaPause;
        std::unique_ptr<AudioCapture> audioCapture;
        std::unique_ptr<SelectionAssistant> selectionAssistant;
        // The text insertion engine for "paste-ready"; without one every
        // request is answered as a failed insertion.
        std::unique_ptr<textinsertion::TextInsertionCore> textInsertion;
    };

    // `platform` (its main loop included) outlives the delegate.
    AppDelegate(platform::Platform& platform, LogFn log, Components components, StdioBridgeIo io = {});
    ~AppDelegate();

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Runs the termination sequence once and ends the main loop.
    void terminate();
    bool isTerminated() const { return terminated_; }

    // StdioBridgeDelegate
    void bridgeDidReceive(StdioBridge& bridge, const BridgeMessage& message) override;
    void bridgeDidDisconnect(StdioBridge& bridge) override;

    // Channel handlers.
    void handleStateChanged(const BridgeMessage& message);
    void handleShellStateChanged(const BridgeMessage& message);
    void handleRecordingPatch(const BridgeMessage& message);
    void handleReviewPatch(const BridgeMessage& message);
    void handleOverlayPatch(const BridgeMessage& message);
    void handleProcessingFinished(const BridgeMessage& message);
    void handleTourHighlight(const BridgeMessage& message);
    void handleError(const BridgeMessage& message);
    // Inserts the host's text into the focused field and answers with
    // "widget-bridge:paste-result" (AppDelegate+PasteReady.cpp).
    void handlePasteReady(const BridgeMessage& message);
    void showBanner(BannerKind kind);

    // Hotkeys (AppDelegate+Hotkeys.cpp, AppDelegate+PushToTalk.cpp).
    void configurePushToTalk();
    void rebuildPushToTalkMonitor(const std::string& hotkey);
    void updatePushToTalkSuspension(bool suspended);
    void rebuildPrimaryHotkeyMonitor(const std::string& hotkey);
    std::shared_ptr<ModifierSingleTapMonitor> makePrimarySingleTapMonitor(const std::string& hotkey);
    std::shared_ptr<ModifierDoubleTapMonitor> makePrimaryDoubleTapMonitor(const std::string& hotkey);
    std::shared_ptr<ModifierChordMonitor> makePrimaryChordMonitor(const std::string& hotkey);
    bool isUnifiedTriggerKey() const;
    // The push-to-talk key's gestures.
    void handleFnGesturePress();
    void handleFnGestureRelease();
    void handleFnGestureInterrupted();
    void startFnPushToTalkIfAllowed();
    void resetFnGestureState();

    // Outgoing messages go through the bridge.
    void send(const std::string& channel, std::optional<Payload> payload = std::nullopt);

    // Stored state (initial values as at launch).
    const int minimumSelectionCharacterCountForLauncher = 3;
    const int selectionBubbleReadRetryLimit = 4;
    const double selectionBubbleReadRetryDelay = 0.1;
    BridgePhase currentPhase = BridgePhase::idle;
    std::string configuredPrimaryHotkey;
    std::string configuredPushToTalkHotkey;
    bool pushToTalkSuspended = false;
    std::string bridgeActiveToneId;
    bool isFnHeld = false;
    bool fnPushToTalkActive = false;
    bool fnGestureHolding = false;
    bool fnTapPending = false;
    bool fnSecondTapActive = false;
    bool fnGestureCancelled = false;
    runtime::WorkItemHandle fnHoldTimer;
    runtime::WorkItemHandle fnSingleTapTimer;
    // Created with the delegate; they watch keys only once started.
    std::unique_ptr<PushToTalkMonitor> pushToTalkMonitor;
    std::unique_ptr<PushToTalkMonitor> fnCaptureMonitor;
    std::shared_ptr<ModifierSingleTapMonitor> primarySingleTapMonitor;
    std::shared_ptr<ModifierDoubleTapMonitor> primaryDoubleTapMonitor;
    std::shared_ptr<ModifierChordMonitor> primaryChordMonitor;
    bool selectionBubbleEnabled = true;
    WidgetInteractionMode selectionBubbleInteractionMode = WidgetInteractionMode::onlyBubble;
    bool selectionBubbleConfigured = false;
    SelectionLauncherContent selectionLauncherContent = SelectionLauncherContent::trigger;
    PolishSurface polishSurface = PolishSurface::chip;
    bool selectionToneMenuCoachActive = false;
    bool selectionToneMenuCoachShowing = false;
    bool tourWidgetSpotlightRetired = false;
    std::string tourWidgetShortcut = "Fn";

    platform::Platform& platform() { return platform_; }
    WidgetPanel* panel() { return panel_.get(); }
    StdioBridge* bridge() { return bridge_.get(); }

private:
    void logLine(std::string_view message) { log_("AppDelegate", message); }
    void syncPhaseState(BridgePhase phase, const std::optional<std::string>& primaryHotKey,
                        const std::optional<std::string>& pushToTalkHotKey, std::optional<bool> pushToTalkSuspended);
    void updateTriggerKeys(const std::string& primaryHotKey, const std::string& pushToTalkHotKey);
    void updateVoiceCommandLifecycle(BridgePhase phase, bool isProcessing);
    void applySelectionSettings(std::optional<bool> bubbleEnabled, std::optional<WidgetInteractionMode> mode);
    void installPanelCallbacks();
    void configureSelectionAssistant();
    void stopPrimaryHotkeyMonitors();
    void onFnHoldTimer();
    void onFnSingleTapTimer();
    bool answersPendingPreview(const Payload* payload) const;

    platform::Platform& platform_;
    runtime::MainLoop& mainLoop_;
    LogFn log_;
    Components components_;
    StdioBridge::Io io_;
    std::unique_ptr<WidgetPanel> panel_;
    std::shared_ptr<StdioBridge> bridge_;
    bool terminated_ = false;
};

} // namespace quenbry::widget
