/*
 * Implements the `WidgetPanel` interface over one window built from the `ui::WindowServer` in
 * `Dependencies`. The window holds a content view, and inside it a `WidgetShellView` that
 * cross-fades between the idle and recording state views. A drop-shadow panel, an edge-drop
 * overlay and a `WidgetPositionStore` sit beside it. Phase, edge-peek, drag, tooltip, toast and
 * screen-follow state all live in plain fields, so the public methods and the inspection getters
 * read and change the same values. Deferred callbacks are wrapped by `guarded`, so any that arrive
 * after destruction do nothing.
 */
#pragma once

#include "Panel/EdgeDropOverlay.h"
#include "Panel/IdleStateView.h"
#include "Panel/NonActivatingPanel.h"
#include "Panel/RecordingStateView.h"
#include "Panel/WidgetPanel.h"
#include "Panel/WidgetPositionStore.h"
#include "Panel/WidgetShellView.h"
#include "Shared/Log.h"

#include "quenbry/platform/Settings.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>
#include <optional>

namespace quenbry::widget {

// The floating widget: one 34 x 48 non-activating window above everything,
// showing the idle chip or the recording pill as the host's phase says,
// visible always, only while recording, or tucked into a screen edge and
// revealed on hover; it remembers its position, follows the pointer to
// another display and can be dragged (to the other edge, in edge-peek mode).
// Everything the user does leaves through `onCommand`.
class WidgetPanelController final : public WidgetPanel {
public:
    // The panel's fixed box, the same 34 x 48 box whose bottom-left corner `WidgetPositionStore`
    // saves.
    static constexpr double kWidth = 34;
    static constexpr double kHeight = 48;
    // What stays visible of a tucked widget.
    static constexpr double kPeekStrip = 4;

    // `server` is kept as a reference in `server_`, so the window server must outlive the
    // controller. A null `settings` leaves the position store with nothing to load or save.
    struct Dependencies {
        ui::WindowServer& server;
        platform::Settings* settings = nullptr;
        LogFn log;
        // The process environment ("WIDGET_HIDE_FROM_SCREEN_SHARING").
        NonActivatingPanel::Getenv getenv;
        IdleStateView::Artwork artwork;
    };

    explicit WidgetPanelController(Dependencies deps);
    ~WidgetPanelController() override;

    // WidgetPanel
    void setCallbacks(Callbacks callbacks) override { callbacks_ = std::move(callbacks); }
    void applyShellState(const BridgeShellState& state) override;
    void applyRecordingPatch(const BridgeRecordingPatch& patch) override;
    void applyOverlayPatch(const BridgeOverlayPatch& patch) override;
    void cacheTones(const std::vector<BridgeToneOption>& options, const std::string& activeToneId) override;
    void setRecordingViewLoading(bool loading) override;
    BridgePhase currentPhase() const override { return currentPhase_; }
    WidgetPlacement placement() const override { return placement_; }
    WidgetVisibilityMode visibilityMode() const override { return widgetVisibilityMode_; }
    // Saving goes through `persistPanelPosition`, the same path the controller uses itself.
    void savePosition() override { persistPanelPosition(); }
    void orderFrontWithoutActivating() override { panel_->orderFront(); }
    Rect spotlightFrame() const override { return tourSpotlightFrame(); }
    // Only records the flag; it neither reveals nor tucks the widget by itself.
    void setEdgePeekPinnedOpen(bool pinned) override { isEdgePeekPinnedOpen_ = pinned; }
    // Just the negation of `isEdgePeekRevealed_`, which starts false, so this reports true
    // whatever the visibility mode is.
    bool isEdgePeekTucked() const override { return !isEdgePeekRevealed_; }
    void revealEdgePeek(std::function<void()> completion) override;
    void tuckEdgePeek(std::function<void()> completion) override;
    // Banners and the paste-dialog message are accepted and ignored by this panel.
    void showBanner(BannerKind, WidgetPlacement) override {}
    void hideBanner(BannerKind) override {}
    void showPasteDialogMessage(const std::string&, bool) override {}

    // Phase and visibility.
    void transitionTo(BridgePhase phase);
    void applyVisibilityPolicy(BridgePhase phase);
    void animateEdgePeek(bool toRevealed, std::function<void()> completion = {});
    void setEdgePeekClip(bool tucked, bool animated);
    void revealIdlePillForTour();
    void setSelectionFlowSuppression(bool suppressed);
    Rect tourSpotlightFrame() const;
    void applyWidgetAccentMode(WidgetMode mode);

    // Toast (its window comes with the toast view; the state is kept here).
    void showToast(const std::string& text);
    void hideToast();
    bool isToastShowing() const { return currentToastMessage_.has_value(); }
    // Where the toast and the idle tooltip go beside the widget.
    Rect toastFrame(Size size) const;
    Rect idleTooltipFrame(Size size) const;
    bool shouldSuppressIdleTooltip() const;

    // Positioning, docking and dragging.
    void positionOnScreen();
    void persistPanelPosition();
    void applyPlacement(WidgetPlacement placement);
    std::optional<Point> dockedEdgeOrigin(Size size, double preferredY) const;
    std::optional<Point> tuckedOrigin() const;
    bool isEdgeShared() const;
    Point clampedOrigin(Point origin, Size size, const std::optional<ui::Screen>& screen) const;
    std::optional<ui::Screen> screenFor(Point point) const;
    std::optional<ui::Screen> bestScreen(Point origin, Size size) const;
    std::optional<ui::Screen> homeScreen() const;
    void ensurePanelIsFullyVisibleOnScreen();
    void alignPanelToDockedEdge();
    void updatePreferredShellAnchorFromCurrentFrame();
    std::optional<Point> resolvedLockedOrigin(Size size) const;
    void beginDragging(Point pointer);
    void continueDragging(Point pointer);
    void handlePotentialDragEnd();
    void followMouseAcrossScreensIfNeeded();
    void cancelPendingScreenFollow();
    void rehomeIdleWidget(const ui::Screen& screen);

    // Inspection (tests, the simulated desktop's report).
    ui::Window& panel() const { return *panel_; }
    ui::View& contentView() const { return *contentView_; }
    WidgetShellView& shellView() const { return *shellView_; }
    IdleStateView& idleView() const { return *idleView_; }
    RecordingStateView& recordingView() const { return *recordingView_; }
    WidgetDropShadowPanel* dropShadow() const { return dropShadow_.get(); }
    BridgePhase renderedPhase() const { return renderedPhase_; }
    int phaseTransitionSequence() const { return phaseTransitionSequence_; }
    bool isPhaseTransitioning() const { return isPhaseTransitioning_; }
    bool isEdgePeekRevealed() const { return isEdgePeekRevealed_; }
    bool isEdgePeekPinnedOpen() const { return isEdgePeekPinnedOpen_; }
    bool pendingEdgePeekRetract() const { return pendingEdgePeekRetract_; }
    bool isDraggingWidget() const { return isDraggingWidget_; }
    std::optional<WidgetPlacement> dragTargetPlacement() const { return dragTargetPlacement_; }
    Point preferredShellAnchor() const { return preferredShellAnchor_; }
    std::optional<Rect> homeScreenFrame() const { return homeScreenFrame_; }
    std::optional<Point> lockedReviewAnchor() const { return lockedReviewAnchor_; }
    const std::string& pushToTalkKeyLabel() const { return pushToTalkKeyLabel_; }
    const std::vector<BridgeToneOption>& cachedToneOptions() const { return cachedToneOptions_; }
    const std::string& cachedActiveToneId() const { return cachedActiveToneId_; }
    bool isToastChromeActive() const { return isToastChromeActive_; }
    const std::optional<std::string>& currentToastMessage() const { return currentToastMessage_; }
    bool suppressToastUntilNextPhase() const { return suppressToastUntilNextPhase_; }
    void setSuppressToastUntilNextPhase(bool suppress) { suppressToastUntilNextPhase_ = suppress; }
    bool isIdleTooltipRequested() const { return idleTooltipRequested_; }
    bool isRecordingTooltipRequested() const { return recordingTooltipRequested_; }
    // True while a screen-follow work item is held; this relies on the handle's conversion to
    // bool.
    bool hasPendingScreenFollow() const { return static_cast<bool>(screenFollowWorkItem_); }
    const EdgeDropOverlayController& edgeDropOverlay() const { return edgeDropOverlay_; }

private:
    // Every line from this controller goes to `log_` under the tag "WidgetPanel".
    void logLine(const std::string& message) const { log_("WidgetPanel", message); }
    void send(const std::string& channel, std::optional<Payload> payload = std::nullopt);
    void wireViewCallbacks();
    void installMonitors();
    void handleHoverEnter();
    void handleHoverExit();
    void stopRunningAnimations();
    Point phaseTargetOrigin();
    void finalizeShellTransition(BridgePhase phase);
    void completeIdleEntry();
    void setPanelSize();
    void showIdleTooltip();
    void hideIdleTooltip(bool animated);
    void hideRecordingTooltip();
    void placeToast();
    std::optional<ui::Screen> homeOrWindowScreen() const;
    std::optional<ui::Screen> screenWithFrame(const std::optional<Rect>& frame) const;
    Point anchorFor(const Rect& frame, WidgetPlacement placement) const;
    Point originForAnchor(Point anchor, WidgetPlacement placement) const;
    // Wraps `fn` so it runs only while the controller lives. The lambda holds a weak reference to
    // `alive_`, which only this object owns. Once the controller is destroyed the reference
    // expires, and later calls become no-ops. Arguments are forwarded unchanged, and `fn`'s return
    // value is discarded. `mutable` lets a stateful `fn` change its captured copy.
    template <typename Fn>
    auto guarded(Fn fn) {
        return [weak = std::weak_ptr<bool>(alive_), fn = std::move(fn)](auto&&... args) mutable {
            if (!weak.expired()) {
                fn(std::forward<decltype(args)>(args)...);
            }
        };
    }

    ui::WindowServer& server_;
    // A reference member, so the context must outlive the controller just as the server must.
    ui::Context& context_;
    LogFn log_;
    Callbacks callbacks_;
    bool hideFromScreenSharing_ = false;
    // The liveness token read by `guarded`; nothing else takes a strong reference to it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    // The window and its views are shared so that `guarded` and view callbacks can hold them. The
    // accessors above dereference them without checks, so they must be set by construction.
    std::shared_ptr<ui::Window> panel_;
    std::shared_ptr<ui::View> contentView_;
    // The only uniquely owned window piece; `dropShadow()` returns it raw and may return null.
    std::unique_ptr<WidgetDropShadowPanel> dropShadow_;
    std::shared_ptr<IdleStateView> idleView_;
    std::shared_ptr<RecordingStateView> recordingView_;
    std::shared_ptr<WidgetShellView> shellView_;
    // Held by value, so the overlay lives exactly as long as the controller.
    EdgeDropOverlayController edgeDropOverlay_;

    // The tone list and active tone id as last given to `cacheTones`, kept for the views to read
    // back.
    std::vector<BridgeToneOption> cachedToneOptions_;
    std::string cachedActiveToneId_;
    bool suppressPanelForSelectionFlow_ = false;
    bool selectionActionsAvailable_ = false;
    WidgetPositionStore positionStore_;
    bool isToastChromeActive_ = false;
    // The phase reported by `currentPhase()`; it is kept apart from `renderedPhase_`, which the
    // inspection getter exposes.
    BridgePhase currentPhase_ = BridgePhase::idle;
    BridgePhase renderedPhase_ = BridgePhase::idle;
    std::optional<std::string> currentToastMessage_;
    bool suppressToastUntilNextPhase_ = false;
    // Starts on the right edge; `applyPlacement` and dragging can change it.
    WidgetPlacement placement_ = WidgetPlacement::right;
    WidgetVisibilityMode widgetVisibilityMode_ = WidgetVisibilityMode::alwaysVisible;
    // Label of the push-to-talk key until the host sends another.
    std::string pushToTalkKeyLabel_ = "Fn";
    // Starts tucked, which is why `isEdgePeekTucked()` is true before any reveal.
    bool isEdgePeekRevealed_ = false;
    bool isEdgePeekPinnedOpen_ = false;
    bool pendingEdgePeekRetract_ = false;
    // Counts phase transitions; it can be compared against a captured value to tell whether a
    // transition is still the newest.
    int phaseTransitionSequence_ = 0;
    bool isDraggingWidget_ = false;
    bool isPhaseTransitioning_ = false;
    std::optional<Point> lockedReviewAnchor_;
    std::optional<WidgetPlacement> lockedReviewAnchorPlacement_;
    bool idleTooltipRequested_ = false;
    bool recordingTooltipRequested_ = false;
    // Handle for a pending tooltip hide, so it can be cancelled or replaced.
    runtime::WorkItemHandle tooltipHideTimer_;
    // Offset of the edge-peek clip, starting at 0.
    double edgePeekClipOffset_ = 0;

    // Pointer and panel origin captured by `beginDragging`; `continueDragging` moves the panel by
    // the pointer's travel from these.
    Point dragStartMouseLocation_;
    Point dragStartPanelOrigin_;
    std::optional<WidgetPlacement> dragTargetPlacement_;
    Point preferredShellAnchor_;
    // Monitor ids start at 0 before `installMonitors` sets them.
    platform::EventMonitors::MonitorId localMouseUpMonitor_ = 0;
    platform::EventMonitors::MonitorId globalMouseUpMonitor_ = 0;
    platform::EventMonitors::MonitorId screenFollowMonitor_ = 0;
    std::optional<Rect> homeScreenFrame_;
    // The pending screen-follow job; `cancelPendingScreenFollow` and `hasPendingScreenFollow` work
    // on this handle. `pendingFollowScreenFrame_` holds the screen it targets.
    runtime::WorkItemHandle screenFollowWorkItem_;
    std::optional<Rect> pendingFollowScreenFrame_;
};

} // namespace quenbry::widget
