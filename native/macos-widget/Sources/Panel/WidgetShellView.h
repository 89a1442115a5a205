#pragma once

#include "Bridge/BridgeModels.h"

#include "quenbry/ui/View.h"

#include <functional>

namespace quenbry::widget {

// Holds the idle and the recording view in two full-size slots and
// cross-fades between them: the outgoing slot lifts and fades, the incoming
// one rises into place. Only the newest switch finalises.
class WidgetShellView : public ui::View {
public:
    static std::shared_ptr<WidgetShellView> make(ui::Context& context, const ui::Rect& frame);

    BridgePhase activePhase() const { return activePhase_; }
    WidgetPlacement placement = WidgetPlacement::right;
    int transitionSequence() const { return transitionSequence_; }

    ui::View& idleSlot() const { return *idleSlot_; }
    ui::View& recordingSlot() const { return *recordingSlot_; }
    ui::View& slot(BridgePhase phase) const { return phase == BridgePhase::idle ? *idleSlot_ : *recordingSlot_; }
    void setStateViews(std::shared_ptr<ui::View> idle, std::shared_ptr<ui::View> recording);

    void transitionToPhase(BridgePhase phase, bool animated, std::function<void()> completion = {});
    // Shows the active slot fully and hides the other.
    void finalizeVisiblePhase();
    // Makes `phase` the active one and shows it at once; a switch still
    // animating does not finalise any more.
    void finalizeVisiblePhase(BridgePhase phase);

    void layout() override;

protected:
    WidgetShellView(ui::Context& context, const ui::Rect& frame);

private:
    BridgePhase activePhase_ = BridgePhase::idle;
    int transitionSequence_ = 0;
    std::shared_ptr<ui::View> idleSlot_;
    std::shared_ptr<ui::View> recordingSlot_;
};

} // namespace quenbry::widget
