/*
 * Drives a floating, non-activating status-level panel whose shell view switches between an idle
 * view and a recording view. The host pushes shell state, recording patches and overlay patches
 * into the controller, which turns them into phase transitions, toasts, tooltip requests and
 * visibility changes; user actions go back out through callbacks_.onCommand on named channels.
 * Phase changes animate the panel frame, and a sequence counter makes sure only the newest
 * animation's completion finalizes the shell. The visibility policy switches between always shown,
 * shown only while recording, and edge peek, in which the idle panel tucks past its screen edge
 * leaving a strip. View callbacks, monitors and timers are wrapped in guarded, and the destructor
 * resets alive_ and removes the monitors.
 */
#include "Panel/WidgetPanelController.h"

#include "Panel/PendingWork.h"
#include "Input/PushToTalkKey.h"
#include "Panel/WidgetScreenGeometry.h"
#include "Panel/WidgetStyle.h"
#include "Shared/TextUtil.h"

#include "quenbry/ui/Animation.h"

#include <cmath>

namespace quenbry::widget {

namespace {

// Used only to build log text for optional fields.
std::string orNil(const std::optional<std::string>& s) { return s ? *s : "nil"; }

// Characters (code points) of UTF-8 text.
std::size_t characterCount(const std::string& text) {
    // Counts UTF-8 code points by counting every byte that is not a continuation byte (10xxxxxx).
    // For example "é", the bytes C3 A9, counts as 1. Invalid sequences are not checked.
    std::size_t n = 0;
    for (unsigned char c : text) {
        n += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

} // namespace

// Member initializers run in declaration order, so edgeDropOverlay_ reads hideFromScreenSharing_
// correctly only if that member is declared earlier in the class. log_ falls back to stderrLog
// when none is supplied.
WidgetPanelController::WidgetPanelController(Dependencies deps)
    : server_(deps.server),
      context_(deps.server.context()),
      log_(deps.log ? deps.log : stderrLog()),
      hideFromScreenSharing_(NonActivatingPanel::hidesFromScreenSharing(deps.getenv)),
      edgeDropOverlay_(deps.server, hideFromScreenSharing_),
      positionStore_(deps.settings, log_) {
    const Rect box{0, 0, kWidth, kHeight};
    // The window, its content and the two state views in the shell.
    NonActivatingPanel::Options options;
    options.name = "widget";
    options.level = ui::level::kStatus;
    options.acceptsMouseMovedEvents = true;
    options.hideFromScreenSharing = hideFromScreenSharing_;
    panel_ = NonActivatingPanel::make(server_, box, options);
    contentView_ = ui::View::make(context_, box);
    panel_->setContentView(contentView_);
    idleView_ = IdleStateView::make(context_, box, std::move(deps.artwork));
    recordingView_ = RecordingStateView::make(context_, box);
    idleView_->setPlacement(placement_);
    recordingView_->placement = placement_;
    shellView_ = WidgetShellView::make(context_, box);
    shellView_->placement = placement_;
    shellView_->setStateViews(idleView_, recordingView_);
    contentView_->addSubview(shellView_);
    // Callbacks and monitors are set up before positionOnScreen, which reads the panel frame and
    // persists the position; the drop shadow is attached to the panel only after it has been
    // ordered front.
    wireViewCallbacks();
    installMonitors();
    positionOnScreen();
    panel_->orderFront();
    dropShadow_ = std::make_unique<WidgetDropShadowPanel>(panel_, hideFromScreenSharing_);
}

WidgetPanelController::~WidgetPanelController() {
    // Resetting alive_ first expires the weak pointer held by the local mouse-up monitor, so that
    // monitor stops calling into this object. A monitor id of 0 means it was never installed.
    alive_.reset();
    cancelPendingScreenFollow();
    cancel(tooltipHideTimer_);
    for (auto id : {localMouseUpMonitor_, globalMouseUpMonitor_, screenFollowMonitor_}) {
        if (id != 0) {
            server_.monitors().removeMonitor(id);
        }
    }
    dropShadow_.reset();
    panel_->orderOut();
}

void WidgetPanelController::send(const std::string& channel, std::optional<Payload> payload) {
    // Without an onCommand callback, commands are silently dropped.
    if (callbacks_.onCommand) {
        callbacks_.onCommand(channel, std::move(payload));
    }
}

void WidgetPanelController::wireViewCallbacks() {
    idleView_->onStart = guarded([this] { send("widget-bridge:toggle-recording"); });
    idleView_->onHoverEnter = guarded([this] { handleHoverEnter(); });
    idleView_->onHoverExit = guarded([this] { handleHoverExit(); });
    idleView_->onDragStart = guarded([this](const ui::MouseEvent& e) { beginDragging(ui::toPoint(e.event.location)); });
    idleView_->onDragChange = guarded([this](const ui::MouseEvent& e) { continueDragging(ui::toPoint(e.event.location)); });
    idleView_->onDragEnd = guarded([this] { handlePotentialDragEnd(); });
    recordingView_->onStop = guarded([this] { send("widget-bridge:stop-recording"); });
    // The recording view reuses the idle view's drag handlers, so the widget can be dragged the
    // same way in both phases.
    recordingView_->onDragStart = idleView_->onDragStart;
    recordingView_->onDragChange = idleView_->onDragChange;
    recordingView_->onDragEnd = idleView_->onDragEnd;
    recordingView_->onTooltipTargetChange = guarded([this](std::optional<TooltipTarget> target) {
        // The "Stop" tooltip over the pill; its window comes with the tooltip views.
        recordingTooltipRequested_ = target.has_value();
    });
}

void WidgetPanelController::installMonitors() {
    using platform::InputEventType;
    const auto up = platform::eventMaskBit(InputEventType::leftMouseUp);
    localMouseUpMonitor_ = server_.monitors().addLocalMonitor(
        up, [weak = std::weak_ptr<bool>(alive_), this](const platform::InputEvent& e) -> std::optional<platform::InputEvent> {
            if (!weak.expired()) {
                handlePotentialDragEnd();
            }
            // Returning the event unchanged lets it continue to the app. The global monitor covers
            // mouse-ups outside the app, and mouseMoved events drive screen following.
            return e;
        });
    globalMouseUpMonitor_ =
        server_.monitors().addGlobalMonitor(up, guarded([this](const platform::InputEvent&) { handlePotentialDragEnd(); }));
    screenFollowMonitor_ = server_.monitors().addGlobalMonitor(
        platform::eventMaskBit(InputEventType::mouseMoved),
        guarded([this](const platform::InputEvent&) { followMouseAcrossScreensIfNeeded(); }));
}

// MARK: - Host state

void WidgetPanelController::applyShellState(const BridgeShellState& shell) {
    if (shell.widgetMode) {
        idleView_->setMode(*shell.widgetMode);
        applyWidgetAccentMode(*shell.widgetMode);
    }
    idleView_->hotkeyLabel = shell.hotkeyLabel;
    // A missing push-to-talk hotkey is passed to the label as an empty string.
    pushToTalkKeyLabel_ = PushToTalkKey::label(shell.pushToTalkHotKey.value_or(""));
    // Placement is applied before the visibility mode is updated and before the visibility policy
    // runs, and the policy runs before any phase transition, so the transition starts from an
    // already placed and visible panel.
    if (shell.widgetPlacement && *shell.widgetPlacement != placement_) {
        applyPlacement(*shell.widgetPlacement);
    }
    if (shell.widgetVisibilityMode) {
        widgetVisibilityMode_ = *shell.widgetVisibilityMode;
    }
    applyVisibilityPolicy(shell.phase);
    if (shell.phase != currentPhase_) {
        transitionTo(shell.phase);
    }
}

void WidgetPanelController::applyRecordingPatch(const BridgeRecordingPatch& patch) {
    // A patch without isConnecting clears the connecting state. Samples are narrowed from double
    // to float for the view.
    recordingView_->setConnecting(patch.isConnecting.value_or(false));
    std::vector<float> samples;
    samples.reserve(patch.audioSamples.size());
    for (double s : patch.audioSamples) {
        samples.push_back(static_cast<float>(s));
    }
    recordingView_->updateFrequencies(samples);
}

void WidgetPanelController::setRecordingViewLoading(bool loading) { recordingView_->setLoading(loading); }

void WidgetPanelController::cacheTones(const std::vector<BridgeToneOption>& options, const std::string& activeToneId) {
    // An empty option list or a blank tone id keeps the previously cached value.
    if (!options.empty()) {
        cachedToneOptions_ = options;
    }
    if (!trimWhitespace(activeToneId).empty()) {
        cachedActiveToneId_ = activeToneId;
    }
}

void WidgetPanelController::applyOverlayPatch(const BridgeOverlayPatch& patch) {
    const std::string pasteLen = patch.pasteText ? std::to_string(characterCount(*patch.pasteText)) : "nil";
    const std::string persist = patch.pastePersist ? (*patch.pastePersist ? "true" : "false") : "nil";
    logLine("applyOverlayPatch: toast=" + orNil(patch.toast) + " pasteTextLen=" + pasteLen + " pastePersist=" + persist +
            " actionLabel=" + orNil(patch.pasteActionLabel) + " actionSection=" + orNil(patch.pasteActionSection));
    // Non-blank paste text ends handling here, so any toast in the same patch is ignored.
    if (patch.pasteText && !trimWhitespace(*patch.pasteText).empty()) {
        // The paste dialog takes it; the toast is left alone.
        return;
    }
    logLine("applyOverlayPatch: no pasteText, falling through to toast logic");
    if (patch.toast && !suppressToastUntilNextPhase_) {
        isToastChromeActive_ = true;
        hideIdleTooltip(false);
    }
    // While suppressed, every patch that carries a toast is swallowed; the first patch without a
    // toast lifts the suppression and is itself swallowed.
    if (suppressToastUntilNextPhase_) {
        if (!patch.toast) {
            suppressToastUntilNextPhase_ = false;
        }
        isToastChromeActive_ = false;
        return;
    }
    if (patch.toast) {
        // Re-sending the same message does not show the toast again.
        if (currentToastMessage_ != patch.toast) {
            showToast(*patch.toast);
        }
        return;
    }
    if (currentToastMessage_) {
        hideToast();
        // A retract deferred by the visibility policy while the toast was up happens now, but only
        // if the widget is still idle in edge peek.
        if (pendingEdgePeekRetract_ && widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek &&
            currentPhase_ == BridgePhase::idle) {
            pendingEdgePeekRetract_ = false;
            hideIdleTooltip(false);
            hideRecordingTooltip();
            animateEdgePeek(false);
        }
        return;
    }
    isToastChromeActive_ = false;
}

void WidgetPanelController::showToast(const std::string& text) {
    hideIdleTooltip(false);
    isToastChromeActive_ = true;
    currentToastMessage_ = text;
    placeToast();
    // Revealing for the toast in edge-peek mode.
    applyVisibilityPolicy(currentPhase_);
}

void WidgetPanelController::hideToast() {
    currentToastMessage_.reset();
    isToastChromeActive_ = false;
}

void WidgetPanelController::placeToast() {
    // The toast window comes with the toast view; its frame is toastFrame().
}

Rect WidgetPanelController::toastFrame(Size size) const {
    // The toast is placed against the full-size box at the anchor. In edge peek it uses the docked
    // box instead, so it sits beside the revealed position even while the panel is tucked.
    const Rect box{originForAnchor(preferredShellAnchor_, placement_), {kWidth, kHeight}};
    Rect widgetBox = box;
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        if (auto docked = dockedEdgeOrigin({kWidth, kHeight}, panel_->frame().minY())) {
            widgetBox = Rect{*docked, {kWidth, kHeight}};
        }
    }
    auto screen = homeOrWindowScreen();
    // The toast keeps a gap of 8 from the widget. Without a screen, the bounds are the widget box
    // grown by a million points on every side, which places no practical limit.
    return sidePreferenceFrame(widgetBox, size, 8, screen ? screen->visibleFrame : widgetBox.insetBy(-1e6, -1e6));
}

Rect WidgetPanelController::idleTooltipFrame(Size size) const {
    Rect widgetBox{originForAnchor(preferredShellAnchor_, placement_), {kWidth, kHeight}};
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        if (auto docked = dockedEdgeOrigin({kWidth, kHeight}, panel_->frame().minY())) {
            widgetBox = Rect{*docked, {kWidth, kHeight}};
        }
    }
    auto screen = homeOrWindowScreen();
    // Same placement rule as toastFrame, with a gap of 6.
    return sidePreferenceFrame(widgetBox, size, 6, screen ? screen->visibleFrame : widgetBox.insetBy(-1e6, -1e6));
}

bool WidgetPanelController::shouldSuppressIdleTooltip() const {
    // Recording never suppresses the tooltip. When idle it shows only in alwaysVisible mode or in
    // edge peek while revealed.
    if (currentPhase_ == BridgePhase::recording) {
        return false;
    }
    return !(widgetVisibilityMode_ == WidgetVisibilityMode::alwaysVisible ||
             (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek && isEdgePeekRevealed_));
}

void WidgetPanelController::showIdleTooltip() {
    if (shouldSuppressIdleTooltip() || isToastChromeActive_) {
        return;
    }
    // The tooltip window comes with the tooltip views; the request and its
    // 3-second life are kept here.
    idleTooltipRequested_ = true;
    // Every show restarts the 3-second timer.
    cancel(tooltipHideTimer_);
    tooltipHideTimer_ = context_.loop().after(runtime::Seconds(3), guarded([this] {
        tooltipHideTimer_.reset();
        hideIdleTooltip(true);
    }));
}

// The flag parameter is not used; every call cancels the timer and clears the request.
void WidgetPanelController::hideIdleTooltip(bool) {
    cancel(tooltipHideTimer_);
    idleTooltipRequested_ = false;
}

void WidgetPanelController::hideRecordingTooltip() { recordingTooltipRequested_ = false; }

void WidgetPanelController::handleHoverEnter() {
    isEdgePeekRevealed_ = true;
    applyVisibilityPolicy(currentPhase_);
    // Hovering shows the tooltip only while recording or when no selection actions are available.
    if (currentPhase_ == BridgePhase::recording || !selectionActionsAvailable_) {
        showIdleTooltip();
    }
}

void WidgetPanelController::handleHoverExit() {
    hideIdleTooltip(true);
    // A panel pinned open (see revealIdlePillForTour) stays revealed after the pointer leaves.
    if (!isEdgePeekPinnedOpen_) {
        isEdgePeekRevealed_ = false;
        applyVisibilityPolicy(currentPhase_);
    }
}

void WidgetPanelController::applyWidgetAccentMode(WidgetMode mode) {
    const bool pro = mode == WidgetMode::pro;
    // The accent flag is a WidgetStyle static shared by everyone who reads it, so the refresh and
    // the callback fire only on a real change.
    if (WidgetStyle::isProAccent == pro) {
        return;
    }
    WidgetStyle::isProAccent = pro;
    recordingView_->refreshAccent();
    if (callbacks_.onAccentModeChanged) {
        callbacks_.onAccentModeChanged();
    }
}

// MARK: - Phase transitions

void WidgetPanelController::stopRunningAnimations() {
    // All six views in the hierarchy have their layer animations removed, as does the panel
    // itself, so no earlier animation keeps moving anything once a new transition starts.
    for (ui::View* v : {contentView_.get(), static_cast<ui::View*>(shellView_.get()), &shellView_->idleSlot(),
                        &shellView_->recordingSlot(), static_cast<ui::View*>(idleView_.get()),
                        static_cast<ui::View*>(recordingView_.get())}) {
        v->layer().removeAllAnimations();
    }
    panel_->removeAllAnimations();
}

Point WidgetPanelController::phaseTargetOrigin() {
    // A locked anchor takes precedence over the preferred anchor.
    if (auto locked = resolvedLockedOrigin({kWidth, kHeight})) {
        return *locked;
    }
    return originForAnchor(preferredShellAnchor_, placement_);
}

void WidgetPanelController::setPanelSize() {
    const Rect box{0, 0, kWidth, kHeight};
    // The content view keeps its origin and only takes the new size, because setEdgePeekClip works
    // through its bounds origin, not its frame.
    contentView_->setFrame(Rect{contentView_->frame().origin, box.size});
    shellView_->setFrame(box);
    idleView_->setFrame(box);
    recordingView_->setFrame(box);
}

void WidgetPanelController::transitionTo(BridgePhase phase) {
    // The transition is skipped only when the phase is both current and already rendered. If an
    // animation toward another phase is still in flight, the rendered phase differs and the
    // transition goes ahead.
    if (phase == currentPhase_ && phase == renderedPhase_) {
        return;
    }
    if (phase == BridgePhase::recording) {
        // The selection actions overlay (when built) hides here.
    }
    currentPhase_ = phase;
    // The sequence number lets the completion below recognize that a newer transition has replaced
    // it.
    const int sequence = ++phaseTransitionSequence_;
    if (phase == BridgePhase::recording) {
        recordingView_->setConnecting(true);
        recordingView_->setHovered(false);
        recordingView_->updateLoadingAppearance();
        recordingView_->liveWaveform().activate();
        suppressToastUntilNextPhase_ = false;
        hideIdleTooltip(false);
    } else {
        // Leaving recording drops the locked anchor, so the panel returns to its preferred anchor.
        lockedReviewAnchor_.reset();
        lockedReviewAnchorPlacement_.reset();
        if (renderedPhase_ == BridgePhase::recording) {
            hideIdleTooltip(false);
            isEdgePeekRevealed_ = false;
            idleView_->resetHoverStateForDragEnd();
        }
    }
    const std::string line = std::string("transitioned to ") + std::string(rawValue(phase));
    if (renderedPhase_ != phase) {
        isPhaseTransitioning_ = true;
        recordingView_->isHostPhaseTransitionActive = true;
        recordingView_->cancelDeferredHoverExit();
        stopRunningAnimations();
        // The anchor is refreshed from the current frame before the target is computed, so the
        // target starts from where the panel actually is.
        updatePreferredShellAnchorFromCurrentFrame();
        const Point target = phaseTargetOrigin();
        setPanelSize();
        shellView_->slot(phase).setFrame({0, 0, kWidth, kHeight});
        context_.runAnimationGroup(
            [&](ui::Transaction& g) {
                g.duration = 0.24;
                g.timingFunction = WidgetStyle::curve();
                panel_->animator().setFrame({target, {kWidth, kHeight}});
                // The edge-peek clip is removed for the animation, so the whole panel is visible
                // while it moves.
                setEdgePeekClip(false, false);
            },
            guarded([this, phase, sequence, line] {
                // A stale completion does nothing, so a quick A to B to A sequence finalizes only
                // once, for the last phase.
                if (phaseTransitionSequence_ != sequence) {
                    return;
                }
                renderedPhase_ = phase;
                finalizeShellTransition(phase);
                if (phase == BridgePhase::idle) {
                    completeIdleEntry();
                }
                logLine(line);
            }));
        shellView_->transitionToPhase(phase, true);
        return;
    }
    // When the phase is already rendered there is no animation; the frame is set directly and
    // finalized at once.
    stopRunningAnimations();
    panel_->setFrame({phaseTargetOrigin(), {kWidth, kHeight}});
    finalizeShellTransition(phase);
    if (phase == BridgePhase::idle) {
        completeIdleEntry();
    }
    logLine(line);
}

void WidgetPanelController::completeIdleEntry() {
    recordingView_->setLoading(false);
    recordingView_->setConnecting(false);
    recordingView_->liveWaveform().deactivate();
}

void WidgetPanelController::finalizeShellTransition(BridgePhase phase) {
    setPanelSize();
    // The shell shows the phase the panel settles in, also when a quick
    // return made the change only logical and the shell was still animating.
    shellView_->finalizeVisiblePhase(phase);
    Point target = phaseTargetOrigin();
    // An idle panel in edge peek settles docked while revealed, while a toast shows, or when there
    // is no tucked position; otherwise it settles tucked.
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek && phase == BridgePhase::idle) {
        auto docked = dockedEdgeOrigin({kWidth, kHeight}, panel_->frame().minY());
        auto tucked = tuckedOrigin();
        if (isEdgePeekRevealed_ || isToastShowing() || !tucked) {
            if (docked) {
                target = *docked;
            }
        } else {
            target = *tucked;
        }
    }
    const Rect frame = panel_->frame();
    // The frame is reset only when the size is off by more than half a point or the origin by more
    // than one point.
    if (std::fabs(frame.width() - kWidth) > 0.5 || std::fabs(frame.height() - kHeight) > 0.5 ||
        std::fabs(frame.minX() - target.x) > 1 || std::fabs(frame.minY() - target.y) > 1) {
        panel_->setFrame({target, {kWidth, kHeight}});
    }
    isPhaseTransitioning_ = false;
    recordingView_->isHostPhaseTransitionActive = false;
    updatePreferredShellAnchorFromCurrentFrame();
    placeToast();
    if (phase == BridgePhase::recording) {
        // If the pointer is already over the recording view when the transition ends, hover is set
        // here because no enter event would otherwise arrive.
        const Point p = recordingView_->convertFromWindow(panel_->mouseLocationOutsideOfEventStream());
        if (recordingView_->bounds().contains(p)) {
            recordingView_->setHovered(true);
        }
    }
    applyVisibilityPolicy(phase);
}

// MARK: - Visibility and edge peek

void WidgetPanelController::applyVisibilityPolicy(BridgePhase phase) {
    // Selection-flow suppression overrides every mode and phase.
    if (suppressPanelForSelectionFlow_) {
        panel_->orderOut();
        hideIdleTooltip(false);
        hideRecordingTooltip();
        return;
    }
    if (widgetVisibilityMode_ == WidgetVisibilityMode::alwaysVisible || phase == BridgePhase::recording) {
        setEdgePeekClip(false, false);
        ensurePanelIsFullyVisibleOnScreen();
        panel_->orderFront();
        if (phase == BridgePhase::recording) {
            isEdgePeekRevealed_ = false;
            pendingEdgePeekRetract_ = false;
        }
        return;
    }
    // In activeOnly mode the panel is hidden in every phase except recording, which was handled
    // above.
    if (widgetVisibilityMode_ == WidgetVisibilityMode::activeOnly) {
        panel_->orderOut();
        hideIdleTooltip(false);
        hideRecordingTooltip();
        return;
    }
    // Edge peek, idle.
    const Rect frame = panel_->frame();
    // In edge peek a wrongly sized panel is first resized at its docked or tucked spot.
    if (std::fabs(frame.width() - kWidth) > 0.5 || std::fabs(frame.height() - kHeight) > 0.5) {
        if (auto docked = dockedEdgeOrigin({kWidth, kHeight}, frame.minY())) {
            Point origin = *docked;
            if (!isEdgePeekRevealed_ && !isToastShowing() && !isEdgeShared()) {
                origin.x += placement_ == WidgetPlacement::right ? kWidth - kPeekStrip : -(kWidth - kPeekStrip);
            }
            setPanelSize();
            panel_->setFrame({origin, {kWidth, kHeight}});
        }
    }
    // While dragging the panel stays fully visible with no clip.
    if (isDraggingWidget_) {
        setEdgePeekClip(false, false);
        panel_->orderFront();
        return;
    }
    bool revealed = isEdgePeekRevealed_;
    // A toast forces a reveal and marks a retract, which applyOverlayPatch carries out once the
    // toast hides.
    if (!revealed && isToastShowing()) {
        alignPanelToDockedEdge();
        pendingEdgePeekRetract_ = true;
        revealed = true;
    }
    if (!revealed) {
        auto tucked = tuckedOrigin();
        // If the panel already sits at the tucked x, only the clip is animated and the slide
        // animation is skipped.
        if (tucked && std::fabs(panel_->frame().minX() - tucked->x) <= 1) {
            setEdgePeekClip(true, true);
            panel_->orderFront();
            return;
        }
        hideIdleTooltip(false);
        hideRecordingTooltip();
    }
    panel_->orderFront();
    animateEdgePeek(revealed);
}

void WidgetPanelController::setEdgePeekClip(bool tucked, bool animated) {
    double offset = 0;
    // A clip offset is used only when tucking idle in edge peek on a shared edge. It shifts the
    // content bounds by kWidth - kPeekStrip, negative for right placement, so only the strip shows
    // while the window stays on its own screen.
    if (tucked && widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek && currentPhase_ == BridgePhase::idle &&
        isEdgeShared()) {
        offset = placement_ == WidgetPlacement::right ? -(kWidth - kPeekStrip) : (kWidth - kPeekStrip);
    }
    if (dropShadow_) {
        // The shadow's clipped state is updated on every call, even when the offset does not
        // change.
        dropShadow_->setClipped(offset != 0);
    }
    // When the offset is unchanged there is no bounds change and no animation.
    if (std::fabs(offset - edgePeekClipOffset_) <= 0.5) {
        return;
    }
    const double from = edgePeekClipOffset_;
    edgePeekClipOffset_ = offset;
    contentView_->setBoundsOrigin({offset, 0});
    if (animated) {
        ui::BasicAnimation slide("bounds.origin", ui::Value(Point{from, 0}), ui::Value(Point{offset, 0}), 0.18,
                                 WidgetStyle::curve());
        contentView_->layer().addAnimation(slide, "edge-peek-clip");
    }
}

void WidgetPanelController::animateEdgePeek(bool toRevealed, std::function<void()> completion) {
    // Every early exit still runs the completion, so callers can rely on it being called exactly
    // once.
    if (isDraggingWidget_) {
        if (completion) {
            completion();
        }
        return;
    }
    const Rect frame = panel_->frame();
    const auto target = toRevealed ? dockedEdgeOrigin(frame.size, frame.minY()) : tuckedOrigin();
    if (!target) {
        if (completion) {
            completion();
        }
        return;
    }
    // The clip is set before the move, so the content slide and the window slide start together.
    setEdgePeekClip(!toRevealed, true);
    if (std::fabs(frame.minX() - target->x) <= 1 && std::fabs(frame.minY() - target->y) <= 1) {
        if (completion) {
            completion();
        }
        return;
    }
    context_.runAnimationGroup(
        [&](ui::Transaction& g) {
            g.duration = 0.18;
            g.timingFunction = WidgetStyle::curve();
            panel_->animator().setFrameOrigin(*target);
        },
        guarded([completion = std::move(completion)] {
            if (completion) {
                completion();
            }
        }));
    // The toast is repositioned right after the animation starts, not when it ends.
    placeToast();
}

void WidgetPanelController::revealEdgePeek(std::function<void()> completion) {
    isEdgePeekRevealed_ = true;
    animateEdgePeek(true, std::move(completion));
}

void WidgetPanelController::tuckEdgePeek(std::function<void()> completion) {
    isEdgePeekRevealed_ = false;
    animateEdgePeek(false, std::move(completion));
}

void WidgetPanelController::revealIdlePillForTour() {
    setSelectionFlowSuppression(false);
    panel_->orderFront();
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        isEdgePeekRevealed_ = true;
        // Pinning keeps handleHoverExit from tucking the panel again.
        isEdgePeekPinnedOpen_ = true;
        animateEdgePeek(true);
    }
}

void WidgetPanelController::setSelectionFlowSuppression(bool suppressed) {
    // Only a real change acts; unsuppressing reapplies the policy for the current phase.
    if (suppressed == suppressPanelForSelectionFlow_) {
        return;
    }
    suppressPanelForSelectionFlow_ = suppressed;
    if (suppressed) {
        panel_->orderOut();
        hideIdleTooltip(false);
        hideRecordingTooltip();
    } else {
        applyVisibilityPolicy(currentPhase_);
    }
}

Rect WidgetPanelController::tourSpotlightFrame() const {
    const Rect frame = panel_->frame();
    // In edge peek the spotlight covers the docked rectangle even while the panel is tucked.
    if (widgetVisibilityMode_ == WidgetVisibilityMode::edgePeek) {
        if (auto docked = dockedEdgeOrigin(frame.size, frame.minY())) {
            return {*docked, frame.size};
        }
    }
    return frame;
}

} // namespace quenbry::widget
