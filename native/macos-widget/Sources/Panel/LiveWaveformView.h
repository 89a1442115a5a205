#pragma once

#include "quenbry/runtime/WorkItem.h"
#include "quenbry/ui/View.h"

#include <vector>

namespace quenbry::widget {

// A few rounded bars whose heights follow the loudest and the average of
// the audio samples around each bar's position, eased towards new values at
// 60 frames a second while active, fading out when deactivated; a row of
// small dots when there is nothing to show.
class LiveWaveformView : public ui::View {
public:
    static std::shared_ptr<LiveWaveformView> make(ui::Context& context, const ui::Rect& frame);
    ~LiveWaveformView() override;

    int preferredBarCount() const { return preferredBarCount_; }
    void setPreferredBarCount(int count);
    double barWidth = 3;
    double barGap = 3;
    double barRadius = 2.25;
    double baseBarHeight = 4.5;
    double peakBarHeight = 15;
    const ui::Color& barColor() const { return barColor_; }
    void setBarColor(const ui::Color& color);
    float sensitivity = 2.0f;
    float sampleInsetPercent = 0.14f;
    float minimumVisibleLevel = 0.13f;
    float attackSpeed = 0.2f;
    float releaseSpeed = 0.15f;

    bool isActive() const { return isActive_; }
    const std::vector<float>& targetData() const { return targetData_; }
    const std::vector<float>& displayData() const { return displayData_; }
    const std::vector<float>& lastActiveData() const { return lastActiveData_; }
    const std::vector<std::shared_ptr<ui::Layer>>& barLayers() const { return barLayers_; }
    const std::vector<std::shared_ptr<ui::Layer>>& idleDotLayers() const { return idleDotLayers_; }
    bool isAnimationRunning() const { return static_cast<bool>(animationTimer_); }
    bool isIdleFadeRunning() const { return static_cast<bool>(idleFadeTimer_); }

    // Samples to one level per bar (0...1, at least the visible floor).
    std::vector<float> buildWaveformBars(const std::vector<float>& samples) const;
    // `seed` resampled to `targetCount` values by nearest index.
    static std::vector<float> normalizedSeed(const std::vector<float>& seed, std::size_t targetCount);

    // New levels: stored as the target (and the last active levels).
    void setLevels(std::vector<float> levels);
    void activate();
    void deactivate();

    void layout() override;
    void render();

protected:
    LiveWaveformView(ui::Context& context, const ui::Rect& frame);

private:
    void rebuildLayers();
    void startAnimationTimer();
    void stopAnimationTimer();
    void stopIdleFade();
    void tick();
    void fadeTick();
    std::size_t barCount() const { return static_cast<std::size_t>(std::max(preferredBarCount_, 1)); }
    double barAreaHeight() const;

    int preferredBarCount_ = 3;
    ui::Color barColor_;
    bool isActive_ = false;
    std::vector<std::shared_ptr<ui::Layer>> barLayers_;
    std::vector<std::shared_ptr<ui::Layer>> idleDotLayers_;
    std::vector<float> targetData_;
    std::vector<float> displayData_;
    std::vector<float> lastActiveData_;
    runtime::WorkItemHandle animationTimer_;
    runtime::WorkItemHandle idleFadeTimer_;
    float idleFadeProgress_ = 0;
};

} // namespace quenbry::widget
