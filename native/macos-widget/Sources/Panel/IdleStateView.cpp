/*
 * The idle chip view, with a shadowed chrome root holding the styled chip, the mascot image view
 * above it, and a hidden animation layer inside the image view's layer. A tracking area drives
 * hover. Entering plays the mascot frames and fires the hover callbacks. Exiting schedules a 0.04
 * s re-check that ends the hover only if the pointer has really left. After a drag,
 * resetHoverStateForDragEnd blocks re-entry until an exit or 0.35 s. Mouse-down passes the press
 * to trackClickOrDrag, whose callbacks reach the view only through weak pointers.
 */
#include "Panel/IdleStateView.h"

#include "Panel/PendingWork.h"
#include "Panel/ClickDragTracker.h"
#include "Panel/PressFeedback.h"
#include "Panel/WidgetStyle.h"

#include "quenbry/ui/Path.h"
#include "quenbry/ui/Window.h"

#include <algorithm>

namespace quenbry::widget {

std::shared_ptr<IdleStateView> IdleStateView::make(ui::Context& context, const ui::Rect& frame, Artwork artwork) {
    return ui::makeView<IdleStateView>(context, frame, std::move(artwork));
}

IdleStateView::IdleStateView(ui::Context& context, const ui::Rect& frame, Artwork artwork)
    : ui::View(context, frame), artwork_(std::move(artwork)) {
    chromeRoot_ = ui::View::make(context, bounds());
    chipView_ = ui::View::make(context, bounds());
    mascotImageView_ = ui::ImageView::make(context);
    mascotImageView_->setImageScaling(ui::ImageScaling::proportionallyUpOrDown);
    mascotAnimationLayer_ = ui::Layer::make(context);
    context.withoutActions([&] {
        chromeRoot_->layer().setShadow(WidgetStyle::idleWidgetShadowColor(), 1, {0, 0}, 2.41);
        WidgetStyle::applyIdleSurface(*chipView_);
        mascotAnimationLayer_->setHidden(true);
        mascotAnimationLayer_->setContentsGravity(ui::ContentsGravity::resizeAspect);
    });
    mascotImageView_->layer().addSublayer(mascotAnimationLayer_);
    chromeRoot_->addSubview(chipView_);
    addSubview(chromeRoot_);
    addSubview(mascotImageView_);
    trackingArea_ = addTrackingArea(bounds(), ui::tracking::kMouseEnteredAndExited | ui::tracking::kActiveAlways |
                                                   ui::tracking::kInVisibleRect);
    // Shows the static mascot for the initial mode before any hover.
    restoreStaticMascot();
    setNeedsLayout();
}

IdleStateView::~IdleStateView() {
    // Both pending delayed items are cancelled so neither runs after destruction begins.
    cancel(deferredHoverExitWorkItem_);
    cancel(dragEndHoverGate_);
}

void IdleStateView::setMode(WidgetMode mode) {
    // An unchanged mode returns early, leaving the current image untouched.
    if (mode == mode_) {
        return;
    }
    mode_ = mode;
    restoreStaticMascot();
}

void IdleStateView::setPlacement(WidgetPlacement placement) {
    placement_ = placement;
    setNeedsLayout();
    // Lays out at once so the mirror transform for the new side applies immediately.
    layoutSubtreeIfNeeded();
}

void IdleStateView::layout() {
    const ui::Rect b{0, 0, bounds().width(), bounds().height()};
    // Half the shorter side gives a pill or circle; a 44 x 44 view gets radius 22.
    const double radius = std::min(b.width(), b.height()) / 2;
    context().withoutActions([&] {
        chromeRoot_->setFrame(b);
        chipView_->setFrame(b);
        chipView_->layer().setCornerRadius(radius);
        chromeRoot_->layer().setShadowPath(ui::Path::roundedRect(b, radius));
        // The mascot takes fixed fractions of the bounds and is centred; a width of 110 gives w of
        // about 90.3 and x of about 9.85.
        const double w = b.width() * 0.8209090909;
        const double h = b.height() * 0.6385106383;
        mascotImageView_->setFrame({(b.width() - w) / 2, (b.height() - h) / 2, w, h});
        mascotAnimationLayer_->setFrame({0, 0, w, h});
        // View layers transform about their origin: mirror within the width.
        mascotImageView_->layer().setTransform(placement_ == WidgetPlacement::left ? ui::AffineTransform::mirrorX(w)
                                                                                   : ui::AffineTransform::identity());
    });
}

void IdleStateView::restoreStaticMascot() {
    // Without a mascot provider the image view is left empty.
    mascotImageView_->setImage(artwork_.mascot ? artwork_.mascot(mode_) : nullptr);
}

bool IdleStateView::pointerInside() const {
    if (window() == nullptr) {
        return false;
    }
    // Reads the live pointer position instead of an event, so the delayed exit check sees where
    // the pointer is now.
    const ui::Point p = convertFromWindow(window()->mouseLocationOutsideOfEventStream());
    return bounds().contains(p);
}

void IdleStateView::mouseEntered(const ui::MouseEvent&, const ui::TrackingArea&) {
    // After a drag ends, entries are ignored until an exit or the 0.35 s gate clears the flag.
    if (requireExitBeforeNextEnter_) {
        return;
    }
    // A quick out-and-in cancels the pending exit, so the hover is never ended.
    cancel(deferredHoverExitWorkItem_);
    playMascotAnimation();
    if (onIdleHoverChromeChange) {
        onIdleHoverChromeChange(true);
    }
    if (onHoverEnter) {
        onHoverEnter();
    }
}

void IdleStateView::mouseExited(const ui::MouseEvent&, const ui::TrackingArea&) {
    cancel(dragEndHoverGate_);
    // A real exit ends the drag-end gate early, so the next entry is honoured.
    requireExitBeforeNextEnter_ = false;
    cancel(deferredHoverExitWorkItem_);
    auto self = std::static_pointer_cast<IdleStateView>(shared_from_this());
    deferredHoverExitWorkItem_ = context().loop().after(runtime::Seconds(0.04), runtime::weakTask(self, [](IdleStateView& v) {
        // The handle is cleared first so a later cancel() does not target an item that already
        // ran.
        v.deferredHoverExitWorkItem_.reset();
        // A spurious exit while the pointer is still over the view ends nothing.
        if (v.pointerInside()) {
            return;
        }
        v.stopMascotAnimation();
        if (v.onIdleHoverChromeChange) {
            v.onIdleHoverChromeChange(false);
        }
        if (v.onHoverExit) {
            v.onHoverExit();
        }
    }));
}

void IdleStateView::resetHoverStateForDragEnd() {
    cancel(deferredHoverExitWorkItem_);
    cancel(dragEndHoverGate_);
    // Ends only the hover chrome; neither onHoverExit nor the mascot animation is touched here.
    requireExitBeforeNextEnter_ = true;
    if (onIdleHoverChromeChange) {
        onIdleHoverChromeChange(false);
    }
    auto self = std::static_pointer_cast<IdleStateView>(shared_from_this());
    dragEndHoverGate_ = context().loop().after(runtime::Seconds(0.35), runtime::weakTask(self, [](IdleStateView& v) {
        v.dragEndHoverGate_.reset();
        v.requireExitBeforeNextEnter_ = false;
    }));
}

void IdleStateView::playMascotAnimation() {
    if (!hoverFrames_) {
        // The outer optional records whether the provider has run and the inner one whether it
        // gave frames, so the provider is called at most once.
        hoverFrames_ = artwork_.hoverAnimation ? artwork_.hoverAnimation() : std::nullopt;
    }
    // No frames, an empty image list or a zero total duration means no animation and no change.
    if (!*hoverFrames_ || (*hoverFrames_)->images.empty() || (*hoverFrames_)->totalDuration() <= 0) {
        return;
    }
    auto animation = ui::contentsAnimation(**hoverFrames_);
    if (!animation) {
        return;
    }
    // Each play and each stop bumps the run number, and a completion only cleans up if its run is
    // still current. Example: play gives run 1, stop gives 2, play again gives 3, and run 1's late
    // completion sees 3 and returns.
    const int run = ++mascotAnimationRun_;
    std::weak_ptr<IdleStateView> weak = std::static_pointer_cast<IdleStateView>(shared_from_this());
    // The static image is cleared so only the animation layer's frames show.
    mascotImageView_->setImage(nullptr);
    context().withoutActions([&] { mascotAnimationLayer_->setHidden(false); });
    context().transaction([&](ui::Transaction& t) {
        // The completion is set in the same transaction that adds the animation, tying the cleanup
        // to this run.
        t.completion = [weak, run] {
            auto v = weak.lock();
            if (!v || v->mascotAnimationRun_ != run) {
                return;
            }
            v->context().withoutActions([&] {
                v->mascotAnimationLayer_->setHidden(true);
                v->mascotAnimationLayer_->setContents(nullptr);
            });
            v->restoreStaticMascot();
        };
        mascotAnimationLayer_->addAnimation(*animation, "mascot-hover");
    });
}

void IdleStateView::stopMascotAnimation() {
    // With no hover animation attached this is a no-op and the run number stays.
    if (mascotAnimationLayer_->animation("mascot-hover") == nullptr) {
        return;
    }
    ++mascotAnimationRun_;
    mascotAnimationLayer_->removeAnimation("mascot-hover");
    context().withoutActions([&] {
        mascotAnimationLayer_->setHidden(true);
        mascotAnimationLayer_->setContents(nullptr);
    });
    restoreStaticMascot();
}

void IdleStateView::mouseDown(const ui::MouseEvent& e) {
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const bool inside = bounds().contains(p);
    if (inside) {
        // Pressed feedback is shown only for a press inside the bounds.
        PressFeedback::apply(true, &layer(), 0.94, 1);
    }
    auto self = std::static_pointer_cast<IdleStateView>(shared_from_this());
    std::weak_ptr<IdleStateView> weak = self;
    ClickDragHandlers h;
    h.dragStarted = [weak](const ui::MouseEvent& down) {
        if (auto v = weak.lock()) {
            // Press feedback is released before the drag is reported.
            PressFeedback::apply(false, &v->layer(), 0.94, 1);
            if (v->onDragStart) {
                v->onDragStart(down);
            }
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
    h.clicked = [weak](bool downInside, bool upInside) {
        auto v = weak.lock();
        if (!v) {
            return;
        }
        PressFeedback::apply(false, &v->layer(), 0.94, 1);
        // onStart fires only when both press and release are inside.
        if (downInside && upInside && v->onStart) {
            v->onStart();
        }
    };
    trackClickOrDrag(*this, e, std::move(h));
}

void IdleStateView::rightMouseDown(const ui::MouseEvent&) {
    if (onRightClick) {
        onRightClick();
    }
}

} // namespace quenbry::widget
