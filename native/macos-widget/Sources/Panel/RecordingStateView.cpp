/*
 * Draws the recording pill and switches it between three looks: the live waveform, a stop glyph
 * while hovered, and one of two dot loaders. Each look is derived from `isLoading_`,
 * `isConnecting_`, `isHovered_` and whether the connecting delay is still pending, through
 * `shownLoader`. `updateLoadingAppearance` and `setHovered` then cross-fade alphas in 0.15 s
 * groups and scale the glyph. Two main-loop work items hold the 0.3 s connecting delay and a 0.04
 * s hover-exit delay, and the destructor cancels both. Clicks and drags go through
 * `trackClickOrDrag` and leave through the callback members.
 */
#include "Panel/RecordingStateView.h"

#include "Panel/PendingWork.h"
#include "Panel/ClickDragTracker.h"

#include "quenbry/ui/Animation.h"
#include "quenbry/ui/Path.h"
#include "quenbry/ui/Window.h"

#include <algorithm>

namespace quenbry::widget {

namespace {

constexpr double kStopGlyphSize = 13;
// The glyph rests at 85% size whenever it is not shown, and grows to full size as it fades in.
constexpr double kHiddenGlyphScale = 0.85;

} // namespace

std::shared_ptr<RecordingStateView> RecordingStateView::make(ui::Context& context, const ui::Rect& frame) {
    return ui::makeView<RecordingStateView>(context, frame);
}

RecordingStateView::RecordingStateView(ui::Context& context, const ui::Rect& frame)
    : ui::View(context, frame),
      chromeRoot_(ui::View::make(context, bounds())),
      pillSurface_(ui::View::make(context, bounds())),
      surfaceRing_(context),
      innerButton_(ui::View::make(context)),
      liveWaveform_(LiveWaveformView::make(context, bounds())),
      stopImageView_(ui::View::make(context)),
      loadingDots_(DotsLoadingView::make(context, {0, 0, 18, 8})),
      connectingDots_(DotsLoadingView::make(context, {0, 0, 18, 8})) {
    // Initial styling is done without actions so nothing animates in from default values. The dot
    // loaders start hidden and transparent until a loader is chosen.
    context.withoutActions([&] {
        chromeRoot_->layer().setShadow(WidgetStyle::idleWidgetShadowColor(), usesSharedShellChrome ? 0 : 1, {0, 0}, 2.41);
        surfaceRing_.addTo(pillSurface_->layer());
        applyPillSurface(*pillSurface_, surfaceRing_);
        innerButton_->layer().setBackgroundColor(WidgetStyle::accent());
        liveWaveform_->barWidth = 3.5;
        liveWaveform_->barGap = 3;
        liveWaveform_->barRadius = 1.75;
        liveWaveform_->baseBarHeight = 6;
        liveWaveform_->peakBarHeight = 22;
        liveWaveform_->sensitivity = 1.0f;
        liveWaveform_->setPreferredBarCount(3);
        liveWaveform_->setBarColor(WidgetStyle::innerIconFill());
        configureStopIcon();
        for (auto* dots : {loadingDots_.get(), connectingDots_.get()}) {
            dots->setHidden(true);
            dots->setAlpha(0);
        }
    });
    applyDotColors();
    // The order of addSubview sets stacking: the surface is at the back, the accent button and
    // waveform are above it, and the glyph and loaders are on top.
    chromeRoot_->addSubview(pillSurface_);
    chromeRoot_->addSubview(innerButton_);
    chromeRoot_->addSubview(liveWaveform_);
    chromeRoot_->addSubview(stopImageView_);
    chromeRoot_->addSubview(loadingDots_);
    chromeRoot_->addSubview(connectingDots_);
    addSubview(chromeRoot_);
    // Enter and exit events from this area drive the hover state.
    trackingArea_ = addTrackingArea(bounds(), ui::tracking::kMouseEnteredAndExited | ui::tracking::kActiveAlways |
                                                   ui::tracking::kInVisibleRect);
    setNeedsLayout();
}

RecordingStateView::~RecordingStateView() {
    // Cancels both delays so neither stays queued once the view is gone.
    cancel(pendingSpinnerShow_);
    cancel(deferredHoverExitWorkItem_);
}

void RecordingStateView::configureStopIcon() {
    context().withoutActions([&] {
        stopImageView_->layer().setBackgroundColor(WidgetStyle::isProAccent ? WidgetStyle::proInnerIconFill()
                                                                            : WidgetStyle::everydayLoaderDotFill());
        stopImageView_->layer().setCornerRadius(4);
        stopImageView_->setHidden(true);
        stopImageView_->setAlpha(0);
    });
}

void RecordingStateView::applyDotColors() {
    const bool pro = WidgetStyle::isProAccent;
    const ui::Color primary = pro ? WidgetStyle::proInnerIconFill() : WidgetStyle::everydayLoaderDotFill();
    // The pro accent has its own trailing-dot fill. Everyday uses the primary fill at 45% alpha.
    const ui::Color secondary = pro ? WidgetStyle::proTrailingDotFill() : WidgetStyle::everydayLoaderDotFill().withAlpha(0.45);
    loadingDots_->setDotColors(primary, secondary);
    connectingDots_->setDotColors(primary, secondary);
}

ui::AffineTransform RecordingStateView::stopGlyphTransform(double scale) const {
    // View layers transform about their origin: the translation keeps the
    // glyph's centre in place.
    return ui::AffineTransform::scaleAbout({kStopGlyphSize / 2, kStopGlyphSize / 2}, scale, scale);
}

void RecordingStateView::layout() {
    const ui::Rect b{0, 0, bounds().width(), bounds().height()};
    // The radius is half the shorter side: for 120 by 40, r is 20, a full pill.
    const double r = std::min(b.width(), b.height()) / 2;
    context().withoutActions([&] {
        chromeRoot_->setFrame(b);
        pillSurface_->setFrame(b);
        pillSurface_->layer().setCornerRadius(r);
        surfaceRing_.layout(b, r);
        // Insetting 120 by 40 by 2.5 gives a 115 by 35 button with radius 17.5, leaving a thin
        // ring of the surface visible.
        const ui::Rect inner = b.insetBy(2.5, 2.5);
        innerButton_->setFrame(inner);
        innerButton_->layer().setCornerRadius(std::min(inner.width(), inner.height()) / 2);
        liveWaveform_->setFrame(b);
        stopImageView_->setFrame({(b.width() - kStopGlyphSize) / 2, (b.height() - kStopGlyphSize) / 2, kStopGlyphSize,
                                  kStopGlyphSize});
        // Layout reapplies the glyph scale without animation, so a relayout keeps the glyph at the
        // size matching the current hover and loader state.
        const bool full = isHovered_ && shownLoader() == RecordingLoader::none;
        stopImageView_->layer().setTransform(stopGlyphTransform(full ? 1 : kHiddenGlyphScale));
        for (auto* dots : {loadingDots_.get(), connectingDots_.get()}) {
            dots->setFrame({(b.width() - 18) / 2, (b.height() - 8) / 2, 18, 8});
        }
        if (usesSharedShellChrome) {
            chromeRoot_->layer().setShadowPath(std::nullopt);
        } else {
            chromeRoot_->layer().setShadowPath(ui::Path::roundedRect(b, r));
        }
    });
}

RecordingLoader RecordingStateView::shownLoader() const {
    // The connecting dots appear only after the 0.3 s timer has fired, when no item is pending.
    // During the wait, the view falls back to the loading dots if loading, else none. Once nothing
    // is pending, connecting outranks loading: `setLoading(true)` during connecting cancels the
    // timer, so the connecting dots show at once.
    if (isConnecting_) {
        if (!pendingSpinnerShow_) {
            return RecordingLoader::connecting;
        }
        return isLoading_ ? RecordingLoader::loading : RecordingLoader::none;
    }
    return isLoading_ ? RecordingLoader::loading : RecordingLoader::none;
}

void RecordingStateView::updateLoadingAppearance() {
    const RecordingLoader loader = shownLoader();
    const bool anyLoader = loader != RecordingLoader::none;
    DotsLoadingView* shown = loader == RecordingLoader::connecting ? connectingDots_.get()
                             : loader == RecordingLoader::loading  ? loadingDots_.get()
                                                                   : nullptr;
    // The chosen dots are unhidden and start bouncing before the fade, so the fade-in is visible.
    // Any shown loader also clears the tooltip.
    if (shown != nullptr) {
        shown->setHidden(false);
        shown->setAnimating(true);
        shown->applyBounceAnimations();
        if (onTooltipTargetChange) {
            onTooltipTargetChange(std::nullopt);
        }
    }
    const bool glyphShown = !anyLoader && isHovered_;
    if (glyphShown) {
        stopImageView_->setHidden(false);
    }
    // A weak pointer lets the completion do nothing if the view is gone when the fade ends.
    std::weak_ptr<RecordingStateView> weak = std::static_pointer_cast<RecordingStateView>(shared_from_this());
    context().runAnimationGroup(
        [&](ui::Transaction& g) {
            g.duration = 0.15;
            g.timingFunction = WidgetStyle::curve();
            connectingDots_->animator().setAlpha(loader == RecordingLoader::connecting ? 1 : 0);
            loadingDots_->animator().setAlpha(loader == RecordingLoader::loading ? 1 : 0);
            // The waveform shows only with no loader and no hover; otherwise the glyph or the dots
            // take its place.
            liveWaveform_->animator().setAlpha(anyLoader ? 0 : (isHovered_ ? 0 : 1));
            innerButton_->animator().setAlpha(1);
            stopImageView_->animator().setAlpha(glyphShown ? 1 : 0);
            setStopGlyphScale(glyphShown);
        },
        [weak] {
            auto v = weak.lock();
            if (!v) {
                return;
            }
            // Re-reads the state instead of using the captured loader, since it may change during
            // the 0.15 s fade. Only dots that are no longer chosen stop animating; they stay
            // unhidden at alpha 0.
            const RecordingLoader now = v->shownLoader();
            if (now != RecordingLoader::connecting) {
                v->connectingDots_->stopAnimating();
            }
            if (now != RecordingLoader::loading) {
                v->loadingDots_->stopAnimating();
            }
        });
}

void RecordingStateView::setLoading(bool loading) {
    // Repeated values return early so the fade and bounce animations do not restart.
    if (loading == isLoading_) {
        return;
    }
    isLoading_ = loading;
    if (loading) {
        // Clearing the pending item makes `shownLoader` prefer the connecting dots right away if
        // connecting is still set.
        cancel(pendingSpinnerShow_);
    }
    updateLoadingAppearance();
}

void RecordingStateView::setConnecting(bool connecting) {
    if (connecting == isConnecting_) {
        return;
    }
    isConnecting_ = connecting;
    // Any change drops the earlier timer, so going off and back on quickly restarts the full 0.3 s
    // wait.
    cancel(pendingSpinnerShow_);
    if (!connecting) {
        updateLoadingAppearance();
        return;
    }
    // The connecting loader appears only when connecting lasts 0.3 s; the
    // panel refreshes the look itself right after this change.
    auto self = std::static_pointer_cast<RecordingStateView>(shared_from_this());
    pendingSpinnerShow_ = context().loop().after(runtime::Seconds(0.3), runtime::weakTask(self, [](RecordingStateView& v) {
        // Clears the handle before refreshing, so `shownLoader` sees nothing pending and returns
        // connecting.
        v.pendingSpinnerShow_.reset();
        v.updateLoadingAppearance();
    }));
}

void RecordingStateView::setStopGlyphScale(bool shown) {
    ui::Layer& glyph = stopImageView_->layer();
    const ui::AffineTransform target = stopGlyphTransform(shown ? 1 : kHiddenGlyphScale);
    // Animates from the presented transform, so reversing the hover midway continues from the
    // current size instead of snapping.
    const ui::Value from = glyph.presentationValue("transform");
    context().withoutActions([&] { glyph.setTransform(target); });
    glyph.addAnimation(ui::BasicAnimation("transform", from, ui::Value(target), 0.15, WidgetStyle::curve()), "stop-glyph-scale");
}

void RecordingStateView::setHovered(bool hovered) {
    if (hovered == isHovered_) {
        return;
    }
    isHovered_ = hovered;
    // While a loader is shown, hover only records the state; `updateLoadingAppearance` reads
    // `isHovered_` when the loader ends.
    if (shownLoader() != RecordingLoader::none) {
        return;
    }
    // The glyph is unhidden for both directions so the fade-out stays visible. The completion
    // hides it only if the view is still unhovered when the fade ends.
    stopImageView_->setHidden(false);
    std::weak_ptr<RecordingStateView> weak = std::static_pointer_cast<RecordingStateView>(shared_from_this());
    context().runAnimationGroup(
        [&](ui::Transaction& g) {
            g.duration = 0.15;
            g.timingFunction = WidgetStyle::curve();
            stopImageView_->animator().setAlpha(hovered ? 1 : 0);
            liveWaveform_->animator().setAlpha(hovered ? 0 : 1);
            innerButton_->animator().setAlpha(1);
            setStopGlyphScale(hovered);
        },
        [weak] {
            if (auto v = weak.lock(); v && !v->isHovered_) {
                v->stopImageView_->setHidden(true);
            }
        });
    if (onTooltipTargetChange) {
        onTooltipTargetChange(hovered ? std::optional<TooltipTarget>(TooltipTarget::stop) : std::nullopt);
    }
}

void RecordingStateView::updateFrequencies(const std::vector<float>& samples) {
    // Empty sample lists leave the bars unchanged.
    if (samples.empty()) {
        return;
    }
    liveWaveform_->setLevels(liveWaveform_->buildWaveformBars(samples));
}

void RecordingStateView::refreshAccent() {
    // Re-reads every accent-dependent colour from WidgetStyle, so this method is the refresh path
    // after the accent mode changes.
    applyPillSurface(*pillSurface_, surfaceRing_);
    context().withoutActions([&] {
        innerButton_->layer().setBackgroundColor(WidgetStyle::accent());
        stopImageView_->layer().setBackgroundColor(WidgetStyle::isProAccent ? WidgetStyle::proInnerIconFill()
                                                                            : WidgetStyle::everydayLoaderDotFill());
    });
    liveWaveform_->setBarColor(WidgetStyle::innerIconFill());
    applyDotColors();
}

bool RecordingStateView::pointerInside() const {
    if (window() == nullptr) {
        return false;
    }
    // Asks the window for the current mouse position instead of using an event, so the delayed
    // exit task can check it later.
    return bounds().contains(convertFromWindow(window()->mouseLocationOutsideOfEventStream()));
}

void RecordingStateView::cancelDeferredHoverExit() { cancel(deferredHoverExitWorkItem_); }

void RecordingStateView::mouseEntered(const ui::MouseEvent&, const ui::TrackingArea&) {
    // Entering cancels a pending exit, so leaving and re-entering within 0.04 s never drops the
    // hover.
    cancel(deferredHoverExitWorkItem_);
    // During a phase change, hover is ignored, but the pending exit is still cancelled first.
    if (isHostPhaseTransitionActive) {
        return;
    }
    setHovered(true);
    if (onRecordingHoverChromeChange) {
        onRecordingHoverChromeChange(true);
    }
}

void RecordingStateView::mouseExited(const ui::MouseEvent&, const ui::TrackingArea&) {
    cancel(deferredHoverExitWorkItem_);
    if (isHostPhaseTransitionActive) {
        return;
    }
    auto self = std::static_pointer_cast<RecordingStateView>(shared_from_this());
    // The exit is confirmed 0.04 s later. If the pointer is back inside by then, nothing changes;
    // otherwise hover ends and the chrome callback gets false.
    deferredHoverExitWorkItem_ = context().loop().after(runtime::Seconds(0.04), runtime::weakTask(self, [](RecordingStateView& v) {
        v.deferredHoverExitWorkItem_.reset();
        if (v.pointerInside()) {
            return;
        }
        v.setHovered(false);
        if (v.onRecordingHoverChromeChange) {
            v.onRecordingHoverChromeChange(false);
        }
    }));
}

void RecordingStateView::mouseDown(const ui::MouseEvent& e) {
    // The handlers hold only a weak reference, so the tracker never keeps the view alive or calls
    // into a dead one.
    std::weak_ptr<RecordingStateView> weak = std::static_pointer_cast<RecordingStateView>(shared_from_this());
    ClickDragHandlers h;
    h.dragStarted = [weak](const ui::MouseEvent& down) {
        if (auto v = weak.lock(); v && v->onDragStart) {
            v->onDragStart(down);
        }
    };
    h.dragMoved = [weak](const ui::MouseEvent& current) {
        if (auto v = weak.lock(); v && v->onDragChange) {
            v->onDragChange(current);
        }
    };
    h.dragEnded = [weak] {
        if (auto v = weak.lock(); v && v->onDragEnd) {
            v->onDragEnd();
        }
    };
    h.clicked = [weak](bool, bool upInside) {
        // During connecting a click still stops; while processing it does not.
        if (auto v = weak.lock(); v && !v->isLoading_ && upInside && v->onStop) {
            v->onStop();
        }
    };
    trackClickOrDrag(*this, e, std::move(h));
}

} // namespace quenbry::widget
