#pragma once

#include "Bridge/BridgeModels.h"
#include "Shared/Geometry.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenbry::widget {

enum class BannerKind { postPasteFeedback, csatSurvey, npsSurvey };

// The floating widget panel with its recording view, paste dialog, banners and
// edge peek, as the application delegate drives it. The panel never holds the
// bridge: everything the user does leaves through `onCommand`.
class WidgetPanel {
public:
    struct Callbacks {
        std::function<void(const std::string& channel, std::optional<Payload> payload)> onCommand;
        std::function<void()> onSelectionPolish;
        std::function<void()> onSelectionVoiceCommand;
        std::function<void(int index)> onToneMenuSelectIndex;
        std::function<void(int index)> onToneMenuApply;
        std::function<void()> onToneMenuDismiss;
        std::function<void()> onStyleNudgeCreate;
        std::function<void()> onAccentModeChanged;
    };

    virtual ~WidgetPanel() = default;
    virtual void setCallbacks(Callbacks callbacks) = 0;

    virtual void applyShellState(const BridgeShellState& state) = 0;
    virtual void applyRecordingPatch(const BridgeRecordingPatch& patch) = 0;
    virtual void applyOverlayPatch(const BridgeOverlayPatch& patch) = 0;
    virtual void cacheTones(const std::vector<BridgeToneOption>& options, const std::string& activeToneId) = 0;
    virtual void setRecordingViewLoading(bool loading) = 0;

    virtual BridgePhase currentPhase() const = 0;
    virtual WidgetPlacement placement() const = 0;
    virtual WidgetVisibilityMode visibilityMode() const = 0;

    virtual void savePosition() = 0;
    virtual void orderFrontWithoutActivating() = 0;
    virtual Rect spotlightFrame() const = 0;

    // Edge peek: pinned open (the tour keeps it out), tucked or revealed.
    virtual void setEdgePeekPinnedOpen(bool pinned) = 0;
    virtual bool isEdgePeekTucked() const = 0;
    // Marks the peek revealed (tucked) and animates; `completion` runs when
    // the animation ends.
    virtual void revealEdgePeek(std::function<void()> completion) = 0;
    virtual void tuckEdgePeek(std::function<void()> completion) = 0;

    virtual void showBanner(BannerKind kind, WidgetPlacement placement) = 0;
    virtual void hideBanner(BannerKind kind) = 0;

    // The paste dialog showing a plain message: no footer, action, tones or
    // variants, default dismissal; centred on the screen or in its low
    // position next to the widget.
    virtual void showPasteDialogMessage(const std::string& text, bool centred) = 0;
};

} // namespace quenbry::widget
