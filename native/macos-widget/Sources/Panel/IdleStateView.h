#pragma once

#include "Bridge/BridgeModels.h"

#include "quenbry/runtime/WorkItem.h"
#include "quenbry/ui/Controls.h"
#include "quenbry/ui/ImageFrames.h"
#include "quenbry/ui/View.h"

#include <functional>
#include <optional>

namespace quenbry::widget {

// The idle widget: a light chip with the mascot. A click starts dictation,
// a press that moves becomes a drag, hovering plays the mascot animation.
class IdleStateView : public ui::View {
public:
    // Images come from the program's assets; tests may leave them out.
    struct Artwork {
        std::function<ui::ImageRef(WidgetMode)> mascot;
        std::function<std::optional<ui::ImageFrames>()> hoverAnimation;
    };

    static std::shared_ptr<IdleStateView> make(ui::Context& context, const ui::Rect& frame, Artwork artwork = {});
    ~IdleStateView() override;

    std::function<void()> onStart;
    std::function<void()> onRightClick;
    std::function<void(const ui::MouseEvent&)> onDragStart;
    std::function<void(const ui::MouseEvent&)> onDragChange;
    std::function<void()> onDragEnd;
    std::function<void()> onHoverEnter;
    std::function<void()> onHoverExit;
    std::function<void(bool)> onIdleHoverChromeChange;

    std::string hotkeyLabel;
    bool usesSharedShellChrome = false;

    WidgetMode mode() const { return mode_; }
    // Changing the mode changes the mascot.
    void setMode(WidgetMode mode);
    WidgetPlacement placement() const { return placement_; }
    void setPlacement(WidgetPlacement placement);

    // Ends the hover look without an exit and ignores the pointer entering
    // again until it has left once or 0.35 s have passed.
    void resetHoverStateForDragEnd();
    bool requiresExitBeforeNextEnter() const { return requireExitBeforeNextEnter_; }

    ui::View& chromeRoot() const { return *chromeRoot_; }
    ui::View& chipView() const { return *chipView_; }
    ui::ImageView& mascotImageView() const { return *mascotImageView_; }
    ui::Layer& mascotAnimationLayer() const { return *mascotAnimationLayer_; }

    void layout() override;
    void mouseEntered(const ui::MouseEvent& e, const ui::TrackingArea& area) override;
    void mouseExited(const ui::MouseEvent& e, const ui::TrackingArea& area) override;
    void mouseDown(const ui::MouseEvent& e) override;
    void rightMouseDown(const ui::MouseEvent& e) override;

protected:
    IdleStateView(ui::Context& context, const ui::Rect& frame, Artwork artwork);

private:
    void playMascotAnimation();
    void stopMascotAnimation();
    void restoreStaticMascot();
    bool pointerInside() const;

    Artwork artwork_;
    WidgetMode mode_ = WidgetMode::everyday;
    WidgetPlacement placement_ = WidgetPlacement::right;
    std::shared_ptr<ui::View> chromeRoot_;
    std::shared_ptr<ui::View> chipView_;
    std::shared_ptr<ui::ImageView> mascotImageView_;
    std::shared_ptr<ui::Layer> mascotAnimationLayer_;
    std::optional<std::optional<ui::ImageFrames>> hoverFrames_; // loaded on first hover
    int mascotAnimationRun_ = 0;
    std::uint64_t trackingArea_ = 0;
    runtime::WorkItemHandle deferredHoverExitWorkItem_;
    bool requireExitBeforeNextEnter_ = false;
    runtime::WorkItemHandle dragEndHoverGate_;
};

} // namespace quenbry::widget
