/*
 * Declares the recording pill view and the enums it reports through. Owners drive it with
 * `setLoading`, `setConnecting`, `setHovered` and `updateFrequencies`, and listen through the
 * std::function members. The view owns its layered subviews and two pending work items. Reference
 * accessors expose the subviews.
 */
#pragma once

#include "Bridge/BridgeModels.h"
#include "Panel/DotsLoadingView.h"
#include "Panel/LiveWaveformView.h"
#include "Panel/WidgetStyle.h"

#include "quenbry/runtime/WorkItem.h"
#include "quenbry/ui/View.h"

#include <functional>
#include <optional>

namespace quenbry::widget {

// The only target is the stop glyph: hovering reports it, and leaving the pill or showing a loader
// reports none.
enum class TooltipTarget { stop };

// Which loader the recording pill shows.
enum class RecordingLoader { none, connecting, loading };

// The recording widget: an accent pill with the live waveform; hovering
// swaps the waveform for a stop glyph; dot loaders while the recording
// connects (after 0.3 s) or is processed. A click stops the recording.
class RecordingStateView : public ui::View {
public:
    static std::shared_ptr<RecordingStateView> make(ui::Context& context, const ui::Rect& frame);
    ~RecordingStateView() override;

    std::function<void(std::optional<TooltipTarget>)> onTooltipTargetChange;
    // Called on a click released inside the pill while not loading; connecting does not block it.
    std::function<void()> onStop;
    // The three drag callbacks are forwarded from click-or-drag tracking started in mouseDown, and
    // each is skipped while unset.
    std::function<void(const ui::MouseEvent&)> onDragStart;
    std::function<void(const ui::MouseEvent&)> onDragChange;
    std::function<void()> onDragEnd;
    // Receives true on entry and false only after the deferred exit confirms the pointer has left;
    // both are skipped during phase transitions.
    std::function<void(bool)> onRecordingHoverChromeChange;

    // When set, layout removes the chrome shadow path.
    bool usesSharedShellChrome = false;
    WidgetPlacement placement = WidgetPlacement::right;
    // Set by the panel while it changes phase: hover changes are ignored.
    bool isHostPhaseTransitionActive = false;

    bool isLoading() const { return isLoading_; }
    void setLoading(bool loading);
    bool isConnecting() const { return isConnecting_; }
    void setConnecting(bool connecting);
    bool isHovered() const { return isHovered_; }
    void setHovered(bool hovered);
    // True during the 0.3 s wait between `setConnecting(true)` and the connecting dots appearing.
    bool hasPendingSpinnerShow() const { return static_cast<bool>(pendingSpinnerShow_); }

    // Derived each call from the stored flags and the pending item; the choice is never stored.
    RecordingLoader shownLoader() const;
    void updateLoadingAppearance();
    void updateFrequencies(const std::vector<float>& samples);
    void refreshAccent();
    void cancelDeferredHoverExit();

    ui::View& chromeRoot() const { return *chromeRoot_; }
    ui::View& pillSurface() const { return *pillSurface_; }
    IdleSurfaceRing& surfaceRing() { return surfaceRing_; }
    ui::View& innerButton() const { return *innerButton_; }
    LiveWaveformView& liveWaveform() const { return *liveWaveform_; }
    ui::View& stopImageView() const { return *stopImageView_; }
    DotsLoadingView& loadingDots() const { return *loadingDots_; }
    DotsLoadingView& connectingDots() const { return *connectingDots_; }

    void layout() override;
    void mouseEntered(const ui::MouseEvent& e, const ui::TrackingArea& area) override;
    void mouseExited(const ui::MouseEvent& e, const ui::TrackingArea& area) override;
    void mouseDown(const ui::MouseEvent& e) override;

protected:
    RecordingStateView(ui::Context& context, const ui::Rect& frame);

private:
    void configureStopIcon();
    void applyDotColors();
    void setStopGlyphScale(bool shown);
    ui::AffineTransform stopGlyphTransform(double scale) const;
    bool pointerInside() const;

    bool isLoading_ = false;
    bool isConnecting_ = false;
    bool isHovered_ = false;
    std::shared_ptr<ui::View> chromeRoot_;
    std::shared_ptr<ui::View> pillSurface_;
    IdleSurfaceRing surfaceRing_;
    std::shared_ptr<ui::View> innerButton_;
    std::shared_ptr<LiveWaveformView> liveWaveform_;
    std::shared_ptr<ui::View> stopImageView_;
    std::shared_ptr<DotsLoadingView> loadingDots_;
    std::shared_ptr<DotsLoadingView> connectingDots_;
    // Handle for the connecting delay. It is empty once the delay fires, is cancelled, or has not
    // been set.
    runtime::WorkItemHandle pendingSpinnerShow_;
    // Handle for the 0.04 s exit confirmation, cancelled by any enter or further exit.
    runtime::WorkItemHandle deferredHoverExitWorkItem_;
    std::uint64_t trackingArea_ = 0;
};

} // namespace quenbry::widget
