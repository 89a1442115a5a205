#pragma once

#include "quenbry/runtime/WorkItem.h"
#include "quenbry/ui/Context.h"

#include <functional>
#include <memory>

namespace quenbry::ui {

// When a presenter draws: a change in the model posts one frame to the main
// loop, and while animations run, frames follow every 1/60 s; with nothing
// changing and nothing animating no frame is drawn and no timer runs.
// `present` draws a frame and ends by calling framePresented().
class FramePacer {
public:
    static constexpr double kFrameInterval = 1.0 / 60;

    FramePacer(Context& context, std::function<void()> present);
    ~FramePacer();
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;

    // Posts one frame, unless one is already posted.
    void schedule();
    // After each frame: the next one follows in 1/60 s while something
    // animates and some window shows.
    void framePresented(bool windowsShown);

private:
    Context& context_;
    std::function<void()> present_;
    std::size_t observer_ = 0;
    bool framePending_ = false;
    runtime::WorkItemHandle nextFrame_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quenbry::ui
