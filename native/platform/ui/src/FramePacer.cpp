/*
 * Turns change notifications from the context into presents: a change posts at most one present to
 * the main loop, and while animations run and windows are shown, a present can arm a timer for the
 * next frame. alive_ is a shared flag cleared in the destructor, and each callback holds only a
 * weak pointer to it and checks it before touching this, so a callback that fires after
 * destruction does nothing.
 */
#include "quenbry/ui/FramePacer.h"

#include "quenbry/runtime/MainLoop.h"

namespace quenbry::ui {

FramePacer::FramePacer(Context& context, std::function<void()> present) : context_(context), present_(std::move(present)) {
    observer_ = context_.addChangeObserver([this] { schedule(); });
}

FramePacer::~FramePacer() {
    *alive_ = false;
    context_.removeChangeObserver(observer_);
    if (nextFrame_) {
        nextFrame_->cancel();
    }
}

void FramePacer::schedule() {
    // framePending_ stays set until the posted callback runs, so any number of changes before then
    // collapse into one present.
    if (framePending_) {
        return;
    }
    framePending_ = true;
    context_.loop().post([weak = std::weak_ptr<bool>(alive_), this] {
        if (auto live = weak.lock(); live && *live) {
            framePending_ = false;
            present_();
        }
    });
}

void FramePacer::framePresented(bool windowsShown) {
    // No timer is armed when nothing animates, no window is shown, or an uncancelled timer is
    // already waiting, so frames never stack up.
    if (context_.runningAnimations() == 0 || !windowsShown || (nextFrame_ && !nextFrame_->isCancelled())) {
        return;
    }
    nextFrame_ = context_.loop().after(runtime::Seconds(kFrameInterval), [weak = std::weak_ptr<bool>(alive_), this] {
        if (auto live = weak.lock(); live && *live) {
            // Cleared before presenting, so a framePresented call made after this present sees no
            // pending timer and can arm the next one.
            nextFrame_.reset();
            present_();
        }
    });
}

} // namespace quenbry::ui
