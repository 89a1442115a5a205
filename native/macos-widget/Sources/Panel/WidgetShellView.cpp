/*
 * Keeps two full-size slot views, idle and recording, and switches between them with no animation
 * or with two animation groups. The outgoing slot shifts 3 and fades over 0.126, while the
 * incoming one starts offset by -5 and settles over 0.18. `activePhase_` names the slot to show.
 * `transitionSequence_` is bumped by each new switch, so a completion from an older switch finds a
 * different number and returns without finalising.
 */
#include "Panel/WidgetShellView.h"

#include "Panel/WidgetStyle.h"

#include "quenbry/ui/Animation.h"

namespace quenbry::widget {

std::shared_ptr<WidgetShellView> WidgetShellView::make(ui::Context& context, const ui::Rect& frame) {
    return ui::makeView<WidgetShellView>(context, frame);
}

// Both slots start at the shell's bounds. The recording slot is hidden at alpha 0 inside
// `withoutActions`, so it does not animate out at launch.
WidgetShellView::WidgetShellView(ui::Context& context, const ui::Rect& frame)
    : ui::View(context, frame), idleSlot_(ui::View::make(context, bounds())), recordingSlot_(ui::View::make(context, bounds())) {
    addSubview(idleSlot_);
    addSubview(recordingSlot_);
    context.withoutActions([&] {
        recordingSlot_->setHidden(true);
        recordingSlot_->setAlpha(0);
    });
}

// Each call adds the given views as further subviews of the slots; nothing already there is
// removed.
void WidgetShellView::setStateViews(std::shared_ptr<ui::View> idle, std::shared_ptr<ui::View> recording) {
    idleSlot_->addSubview(std::move(idle));
    recordingSlot_->addSubview(std::move(recording));
}

// The slots and each of their direct children get the full bounds, so the state views always fill
// the shell.
void WidgetShellView::layout() {
    const ui::Rect b{0, 0, bounds().width(), bounds().height()};
    idleSlot_->setFrame(b);
    recordingSlot_->setFrame(b);
    for (auto* s : {idleSlot_.get(), recordingSlot_.get()}) {
        for (const auto& child : s->subviews()) {
            child->setFrame(b);
        }
    }
}

// Animations are removed first, so an in-flight fade cannot later override the final alpha, hidden
// state or transform set here.
void WidgetShellView::finalizeVisiblePhase() {
    ui::View& shown = slot(activePhase_);
    ui::View& other = slot(activePhase_ == BridgePhase::idle ? BridgePhase::recording : BridgePhase::idle);
    context().withoutActions([&] {
        shown.layer().removeAllAnimations();
        other.layer().removeAllAnimations();
        shown.setFrame({0, 0, bounds().width(), bounds().height()});
        shown.setHidden(false);
        shown.setAlpha(1);
        shown.layer().setTransform(ui::AffineTransform::identity());
        other.setAlpha(0);
        other.setHidden(true);
        other.layer().setTransform(ui::AffineTransform::identity());
    });
}

// The sequence moves only when the phase changes. A running switch to the same phase still
// finalises, while one to the old phase is dropped.
void WidgetShellView::finalizeVisiblePhase(BridgePhase phase) {
    if (phase != activePhase_) {
        ++transitionSequence_;
        activePhase_ = phase;
    }
    finalizeVisiblePhase();
}

void WidgetShellView::transitionToPhase(BridgePhase phase, bool animated, std::function<void()> completion) {
    ui::View& incoming = slot(phase);
    ui::View& outgoing = slot(activePhase_);
    // Set before the short-circuit, so `finalizeVisiblePhase` below shows the requested slot.
    activePhase_ = phase;
    // If the incoming slot is already fully shown, it finalises at once without bumping the
    // sequence, and the completion runs synchronously.
    if (!incoming.isHidden() && incoming.alpha() >= 1) {
        finalizeVisiblePhase();
        if (completion) {
            completion();
        }
        return;
    }
    const int sequence = ++transitionSequence_;
    // The start state is set without implicit actions, so the animations below begin from it
    // rather than from the previous values.
    context().withoutActions([&] {
        incoming.setHidden(false);
        // Without animation the incoming slot starts opaque, and the immediate finalise below
        // settles both slots.
        incoming.setAlpha(animated ? 0 : 1);
        outgoing.setHidden(false);
        outgoing.setAlpha(1);
        incoming.layer().setTransform(ui::AffineTransform::translation(0, -5));
        outgoing.layer().setTransform(ui::AffineTransform::identity());
    });
    if (!animated) {
        finalizeVisiblePhase();
        if (completion) {
            completion();
        }
        return;
    }
    // Captured weakly, so a shell destroyed mid-animation skips finalising and the completion.
    std::weak_ptr<WidgetShellView> weak = std::static_pointer_cast<WidgetShellView>(shared_from_this());
    // The outgoing group has no completion; the longer incoming group's completion finalises both
    // slots.
    context().runAnimationGroup([&](ui::Transaction& g) {
        g.duration = 0.126;
        g.timingFunction = WidgetStyle::curve();
        g.allowsImplicitAnimation = true;
        outgoing.layer().setTransform(ui::AffineTransform::translation(0, 3));
        outgoing.animator().setAlpha(0);
    });
    context().runAnimationGroup(
        [&](ui::Transaction& g) {
            g.duration = 0.18;
            g.timingFunction = WidgetStyle::curve();
            g.allowsImplicitAnimation = true;
            incoming.layer().setTransform(ui::AffineTransform::identity());
            incoming.animator().setAlpha(1);
        },
        [weak, sequence, completion = std::move(completion)] {
            auto v = weak.lock();
            // A newer switch or `finalizeVisiblePhase(phase)` has bumped the sequence, so this
            // stale completion leaves the view and `completion` untouched.
            if (!v || v->transitionSequence_ != sequence) {
                return;
            }
            v->finalizeVisiblePhase();
            if (completion) {
                completion();
            }
        });
}

} // namespace quenbry::widget
