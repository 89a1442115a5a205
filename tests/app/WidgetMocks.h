#pragma once

#include "App/SelectionAssistant.h"
#include "Audio/AudioCapture.h"
#include "Audio/MediaPause.h"
#include "Overlay/TourHighlightOverlay.h"
#include "Panel/WidgetPanel.h"

#include <gmock/gmock.h>

namespace quenbry::test {

using namespace quenbry::widget;

// Panel mock: query methods have fixture-level defaults for phase, placement and visibility mode;
// isEdgePeekTucked defaults to false.
class MockPanel : public WidgetPanel {
public:
    MOCK_METHOD(void, setCallbacks, (Callbacks), (override));
    MOCK_METHOD(void, applyShellState, (const BridgeShellState&), (override));
    MOCK_METHOD(void, applyRecordingPatch, (const BridgeRecordingPatch&), (override));
    MOCK_METHOD(void, applyOverlayPatch, (const BridgeOverlayPatch&), (override));
    MOCK_METHOD(void, cacheTones, (const std::vector<BridgeToneOption>&, const std::string&), (override));
    MOCK_METHOD(void, setRecordingViewLoading, (bool), (override));
    MOCK_METHOD(BridgePhase, currentPhase, (), (const, override));
    MOCK_METHOD(WidgetPlacement, placement, (), (const, override));
    MOCK_METHOD(WidgetVisibilityMode, visibilityMode, (), (const, override));
    MOCK_METHOD(void, savePosition, (), (override));
    MOCK_METHOD(void, orderFrontWithoutActivating, (), (override));
    MOCK_METHOD(Rect, spotlightFrame, (), (const, override));
    MOCK_METHOD(void, setEdgePeekPinnedOpen, (bool), (override));
    MOCK_METHOD(bool, isEdgePeekTucked, (), (const, override));
    // Reveal and tuck take completion callbacks, which tests either store to run later or call at
    // once to stand in for the animation ending.
    MOCK_METHOD(void, revealEdgePeek, (std::function<void()>), (override));
    MOCK_METHOD(void, tuckEdgePeek, (std::function<void()>), (override));
    MOCK_METHOD(void, showBanner, (BannerKind, WidgetPlacement), (override));
    MOCK_METHOD(void, hideBanner, (BannerKind), (override));
    MOCK_METHOD(void, showPasteDialogMessage, (const std::string&, bool), (override));
};

// Tour overlay mock: show receives the spotlight rectangle and the shortcut label, and isShowing
// decides whether a recording phase hides and retires it.
class MockTourHighlight : public TourHighlightOverlay {
public:
    MOCK_METHOD(void, show, (const Rect&, const std::string&), (override));
    MOCK_METHOD(void, hide, (), (override));
    MOCK_METHOD(bool, isShowing, (), (const, override));
};

// Media mock: resume after idle depends on didPause, which returns false unless a test overrides
// it.
class MockMediaPause : public MediaPause {
public:
    MOCK_METHOD(void, setEnabled, (bool), (override));
    MOCK_METHOD(void, pauseIfPlaying, (), (override));
    MOCK_METHOD(bool, didPause, (), (const, override));
    MOCK_METHOD(void, resume, (), (override));
};

// Audio capture mock: no test here sets expectations on it, and it exists so the delegate has a
// capture component.
class MockAudioCapture : public AudioCapture {
public:
    MOCK_METHOD(void, setEventHandler, (std::function<void(BridgeMessage)>), (override));
    MOCK_METHOD(void, handleStart, (const BridgeMessage&), (override));
    MOCK_METHOD(void, stop, (), (override));
    MOCK_METHOD(bool, isCapturing, (), (const, override));
    MOCK_METHOD(void, stopForTermination, (), (override));
};

// Selection assistant mock: boolean queries and pendingPreviewRequestId return false and empty by
// default. So voice commands, inline polish, pending previews and tone applications stay inactive
// unless a test sets them.
class MockSelectionAssistant : public SelectionAssistant {
public:
    MOCK_METHOD(void, configure, (bool, WidgetInteractionMode), (override));
    MOCK_METHOD(void, applySettings, (bool, WidgetInteractionMode), (override));
    MOCK_METHOD(void, restartMonitor, (), (override));
    MOCK_METHOD(void, teardown, (), (override));
    MOCK_METHOD(void, hideBubble, (), (override));
    MOCK_METHOD(void, scheduleDebouncedRefresh, (), (override));
    MOCK_METHOD(void, updateBubbleTones, (const std::vector<BridgeToneOption>&, const std::string&, const std::string&),
                (override));
    MOCK_METHOD(bool, isToneApplicationPending, (), (const, override));
    MOCK_METHOD(void, noteToneProcessingSeen, (), (override));
    MOCK_METHOD(bool, wasToneProcessingSeen, (), (const, override));
    MOCK_METHOD(void, hideBubbleAfterToneApplication, (), (override));
    MOCK_METHOD(bool, isVoiceCommandActive, (), (const, override));
    MOCK_METHOD(bool, isVoiceCommandStopped, (), (const, override));
    MOCK_METHOD(bool, didVoiceCommandRecord, (), (const, override));
    MOCK_METHOD(void, markVoiceCommandRecorded, (), (override));
    MOCK_METHOD(void, markVoiceCommandStopped, (), (override));
    MOCK_METHOD(void, clearVoiceCommand, (), (override));
    MOCK_METHOD(SelectionLauncherContent, launcherContent, (), (const, override));
    MOCK_METHOD(void, showLauncherContent, (SelectionLauncherContent), (override));
    MOCK_METHOD(void, setLauncherWaveformActive, (bool), (override));
    MOCK_METHOD(void, feedLauncherSamples, (const std::vector<float>&), (override));
    MOCK_METHOD(void, retireVoiceCommandChip, (), (override));
    // An empty optional means no preview is pending, so processing-finished and error messages
    // with a requestId are not matched.
    MOCK_METHOD(std::optional<std::string>, pendingPreviewRequestId, (), (const, override));
    MOCK_METHOD(void, clearPendingPreview, (), (override));
    MOCK_METHOD(bool, isInlinePolishActive, (), (const, override));
    MOCK_METHOD(void, keepBubbleOpenWithText, (const std::string&), (override));
    MOCK_METHOD(void, setBubbleText, (const std::string&), (override));
    MOCK_METHOD(void, commitInlinePolish, (), (override));
    MOCK_METHOD(void, cancelInlinePolish, (), (override));
    // Returns bool, which a NiceMock answers with false unless a test sets a return.
    MOCK_METHOD(bool, restrictActions, (std::optional<SelectionActionRegion>), (override));
    MOCK_METHOD(void, beginEdgePolish, (), (override));
    MOCK_METHOD(void, startEdgeVoiceCommand, (), (override));
    MOCK_METHOD(void, edgeToneMenuSelect, (int), (override));
    MOCK_METHOD(void, edgeToneMenuApply, (int), (override));
    MOCK_METHOD(void, edgeToneMenuDismiss, (), (override));
    MOCK_METHOD(void, dismissStyleNudge, (), (override));
    MOCK_METHOD(void, refreshAccentColours, (), (override));
    MOCK_METHOD(void, handlePasteResult, (const BridgeMessage&), (override));
    MOCK_METHOD(void, handleReadSelection, (const BridgeMessage&), (override));
    MOCK_METHOD(void, handleGetFrontmostContext, (const BridgeMessage&), (override));
    MOCK_METHOD(void, handleHostSelectionResult, (const BridgeMessage&), (override));
    MOCK_METHOD(void, handleHostSelectionChanged, (const BridgeMessage&), (override));
};

} // namespace quenbry::test
