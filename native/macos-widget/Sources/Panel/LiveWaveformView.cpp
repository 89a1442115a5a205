/*
 * Bar-level view built on three arrays: targetData_ holds the newest levels, displayData_ holds
 * what render() draws, and lastActiveData_ is the seed for the next activation. While active, a
 * 1/60 s timer eases display toward target. deactivate() stops that timer and starts a 1/30 s fade
 * that shrinks the display and then clears all three arrays, which is when render() shows the idle
 * dots instead of bars. The layers are rebuilt whenever the bar count changes; layout() places
 * them and render() sizes them from displayData_.
 */
#include "Panel/LiveWaveformView.h"

#include "Panel/WidgetStyle.h"

#include <algorithm>
#include <cmath>

namespace quenbry::widget {

std::shared_ptr<LiveWaveformView> LiveWaveformView::make(ui::Context& context, const ui::Rect& frame) {
    return ui::makeView<LiveWaveformView>(context, frame);
}

LiveWaveformView::LiveWaveformView(ui::Context& context, const ui::Rect& frame)
    : ui::View(context, frame), barColor_(WidgetStyle::accentBlue()) {
    rebuildLayers();
}

LiveWaveformView::~LiveWaveformView() {
    // Both repeating timers are cancelled so neither keeps firing for a destroyed view.
    stopAnimationTimer();
    stopIdleFade();
}

void LiveWaveformView::setPreferredBarCount(int count) {
    // The count is stored unclamped; barCount() turns 0 or negative into 1, and the rebuild drops
    // any levels held.
    preferredBarCount_ = count;
    rebuildLayers();
    setNeedsLayout();
}

void LiveWaveformView::setBarColor(const ui::Color& color) {
    barColor_ = color;
    context().withoutActions([&] {
        for (auto& bar : barLayers_) {
            bar->setBackgroundColor(color);
        }
        for (auto& dot : idleDotLayers_) {
            // Dots use 60% of the colour's own alpha.
            dot->setBackgroundColor(color.withAlpha(color.alpha * 0.6));
        }
    });
}

void LiveWaveformView::rebuildLayers() {
    // Old layers leave the layer tree before the arrays are emptied.
    for (auto& l : barLayers_) {
        l->removeFromSuperlayer();
    }
    for (auto& l : idleDotLayers_) {
        l->removeFromSuperlayer();
    }
    barLayers_.clear();
    idleDotLayers_.clear();
    context().withoutActions([&] {
        // Dots are added first, so the bars added after them sit above them in sublayer order.
        for (std::size_t i = 0; i < barCount(); ++i) {
            auto dot = ui::Layer::make(context());
            dot->setBackgroundColor(barColor_.withAlpha(barColor_.alpha * 0.6));
            dot->setCornerRadius(barRadius);
            dot->setOpacity(1);
            layer().addSublayer(dot);
            idleDotLayers_.push_back(dot);
        }
        for (std::size_t i = 0; i < barCount(); ++i) {
            auto bar = ui::Layer::make(context());
            bar->setBackgroundColor(barColor_);
            bar->setCornerRadius(barRadius);
            // With y anchored at 0, the position.y set in render() is the bar's y origin, and (h -
            // height) / 2 centres it.
            bar->setAnchorPoint({0.5, 0});
            layer().addSublayer(bar);
            barLayers_.push_back(bar);
        }
    });
    // Both arrays restart as zeros of the new length.
    targetData_.assign(barCount(), 0.0f);
    displayData_.assign(barCount(), 0.0f);
}

// The bar area is capped at peakBarHeight or 72% of the view height; a 20-point-tall view gives
// 14.4.
double LiveWaveformView::barAreaHeight() const { return std::min(peakBarHeight, 0.72 * bounds().height()); }

void LiveWaveformView::layout() {
    const double w = bounds().width();
    const double h = bounds().height();
    // Left edge that centres a row of k items; w 40 and k 3 give a row width of 3 * 6 - 3 = 15 and
    // a left edge of 12.5.
    auto rowLeft = [&](std::size_t k) { return (w - (static_cast<double>(k) * (barWidth + barGap) - barGap)) / 2; };
    context().withoutActions([&] {
        const double left = rowLeft(barLayers_.size());
        const double area = barAreaHeight();
        for (std::size_t i = 0; i < barLayers_.size(); ++i) {
            barLayers_[i]->setCornerRadius(barRadius);
            barLayers_[i]->setFrame({left + static_cast<double>(i) * (barWidth + barGap), (h - area) / 2, barWidth, area});
        }
        const double dotsLeft = rowLeft(idleDotLayers_.size());
        for (std::size_t i = 0; i < idleDotLayers_.size(); ++i) {
            idleDotLayers_[i]->setCornerRadius(barRadius);
            idleDotLayers_[i]->setFrame({dotsLeft + static_cast<double>(i) * (barWidth + barGap), (h - baseBarHeight) / 2,
                                         barWidth, baseBarHeight});
        }
    });
    // Renders right away so bar heights match the current data in the new geometry.
    render();
}

void LiveWaveformView::render() {
    const double h = bounds().height();
    const double area = barAreaHeight();
    context().withoutActions([&] {
        for (std::size_t i = 0; i < barLayers_.size(); ++i) {
            auto& bar = *barLayers_[i];
            if (i < displayData_.size()) {
                // The level scales the bar area and never drops below the base height; area 15 at
                // level 0.13 gives 1.95, drawn as 4.5.
                const double height = std::max(baseBarHeight, area * static_cast<double>(displayData_[i]));
                ui::Rect b = bar.model().bounds;
                bar.setBounds({0, 0, b.width(), height});
                bar.setPosition({bar.model().position.x, (h - height) / 2});
                bar.setOpacity(1);
            } else {
                bar.setOpacity(0);
            }
        }
        // Dots show only when no data is held and the view is inactive, so an active view with
        // zero levels shows base-height bars.
        const bool dots = displayData_.empty() && !isActive_;
        for (auto& dot : idleDotLayers_) {
            dot->setHidden(!dots);
            dot->setOpacity(dots ? 1 : 0);
        }
    });
}

std::vector<float> LiveWaveformView::buildWaveformBars(const std::vector<float>& samples) const {
    const std::size_t n = barCount();
    const std::size_t c = samples.size();
    // No samples means no levels.
    if (c == 0) {
        return {};
    }
    std::vector<float> v(c);
    for (std::size_t i = 0; i < c; ++i) {
        // Each sample is scaled by the sensitivity and clamped to 0...1.
        v[i] = std::min(std::max(samples[i] * sensitivity, 0.0f), 1.0f);
    }
    if (c == 1) {
        // One sample fills every bar with that level or the visible floor.
        return std::vector<float>(n, std::max(v[0], minimumVisibleLevel));
    }
    // Half-width of each bar's sample window; 64 samples over 3 bars give 16.
    const float w = std::max(static_cast<float>(c) / static_cast<float>(n) * 0.75f, 1.0f);
    // The edge inset applies only when there are at least as many gaps between samples as bars.
    // With 64 samples, bar 0 centres at 0.14 * 63 = 8.82 and takes samples 0...25, and bar 2
    // centres at 54.18 and takes samples 38...63.
    const float e = (c - 1 < n) ? 0.0f : sampleInsetPercent;
    std::vector<float> levels(n);
    for (std::size_t j = 0; j < n; ++j) {
        const float t = n == 1 ? 0.5f : static_cast<float>(j) / static_cast<float>(n - 1);
        const float f = (e + (1.0f - 2.0f * e) * t) * static_cast<float>(c - 1);
        const auto lo = static_cast<std::size_t>(std::max(std::floor(f - w), 0.0f));
        const auto hi = static_cast<std::size_t>(std::min(std::ceil(f + w), static_cast<float>(c - 1)));
        float m = 0;
        float sum = 0;
        for (std::size_t k = lo; k <= hi; ++k) {
            m = std::max(m, v[k]);
            sum += v[k];
        }
        const float a = sum / static_cast<float>(hi - lo + 1);
        // Blends 65% of the peak with 35% of the mean; the 0.85 power lifts middle values, then
        // the floor and the cap at 1 are applied.
        levels[j] = std::min(std::max(std::pow(0.65f * m + 0.35f * a, 0.85f), minimumVisibleLevel), 1.0f);
    }
    return levels;
}

std::vector<float> LiveWaveformView::normalizedSeed(const std::vector<float>& seed, std::size_t targetCount) {
    if (seed.size() == targetCount) {
        return seed;
    }
    // A single value is repeated across every slot.
    if (seed.size() == 1) {
        return std::vector<float>(targetCount, seed[0]);
    }
    std::vector<float> out(targetCount);
    const double denominator = std::max(static_cast<double>(targetCount) - 1, 1.0);
    for (std::size_t i = 0; i < targetCount; ++i) {
        // Nearest-index resampling: 5 values into 3 slots pick indices 0, 2 and 4. A target count
        // of 1 takes index 0, and a target of 0 returns an empty vector.
        const double position = static_cast<double>(i) / denominator * static_cast<double>(seed.size() - 1);
        const auto index = std::min(static_cast<std::size_t>(std::lround(position)), seed.size() - 1);
        out[i] = seed[index];
    }
    return out;
}

void LiveWaveformView::setLevels(std::vector<float> levels) {
    // Empty input is ignored, keeping the previous target and seed.
    if (levels.empty()) {
        return;
    }
    targetData_ = levels;
    lastActiveData_ = levels;
    // The display is replaced at once only when active and the length changed, so tick() has an
    // entry for every bar. Otherwise tick() eases toward the new target, and while inactive the
    // levels just wait for activate().
    if (isActive_ && displayData_.size() != levels.size()) {
        displayData_ = std::move(levels);
        render();
    }
}

void LiveWaveformView::activate() {
    isActive_ = true;
    stopIdleFade();
    // The last active levels are preferred as the seed, with the current target as the fallback.
    const std::vector<float> seed = !lastActiveData_.empty() ? lastActiveData_ : targetData_;
    if (seed.empty()) {
        // Without a seed, both arrays become zeros of the bar count, unless the display already
        // has that length.
        if (displayData_.size() != barCount()) {
            displayData_.assign(barCount(), 0.0f);
            targetData_.assign(barCount(), 0.0f);
        }
    } else {
        displayData_ = normalizedSeed(seed, barCount());
        // Target equals display, so the first tick starts with no jump.
        targetData_ = displayData_;
    }
    render();
    // Does nothing if the animation timer is already running.
    startAnimationTimer();
}

void LiveWaveformView::deactivate() {
    isActive_ = false;
    stopAnimationTimer();
    stopIdleFade();
    // Every deactivate restarts the fade from zero.
    idleFadeProgress_ = 0;
    idleFadeTimer_ = context().loop().every(runtime::Seconds(1.0 / 30.0),
                                            runtime::weakTask(std::static_pointer_cast<LiveWaveformView>(shared_from_this()),
                                                              [](LiveWaveformView& self) { self.fadeTick(); }));
}

void LiveWaveformView::startAnimationTimer() {
    // Guards against running two easing timers at once.
    if (animationTimer_) {
        return;
    }
    animationTimer_ = context().loop().every(runtime::Seconds(1.0 / 60.0),
                                             runtime::weakTask(std::static_pointer_cast<LiveWaveformView>(shared_from_this()),
                                                               [](LiveWaveformView& self) { self.tick(); }));
}

void LiveWaveformView::stopAnimationTimer() {
    if (animationTimer_) {
        animationTimer_->cancel();
        animationTimer_.reset();
    }
}

void LiveWaveformView::stopIdleFade() {
    if (idleFadeTimer_) {
        idleFadeTimer_->cancel();
        idleFadeTimer_.reset();
    }
}

void LiveWaveformView::tick() {
    for (std::size_t i = 0; i < displayData_.size(); ++i) {
        // A bar with no target entry eases toward 0.
        const float t = i < targetData_.size() ? targetData_[i] : 0.0f;
        float& d = displayData_[i];
        // Rising levels close 20% of the gap per tick and falling ones 15%; display 0.2 toward
        // target 0.8 becomes 0.32.
        d += (t - d) * (t > d ? attackSpeed : releaseSpeed);
    }
    render();
}

void LiveWaveformView::fadeTick() {
    // The step grows by 0.03 each tick and each tick scales by (1 - progress), so the decay speeds
    // up. The 34th tick, after about 1.13 s, reaches 1 and clears.
    idleFadeProgress_ += 0.03f;
    if (idleFadeProgress_ < 1.0f) {
        for (float& d : displayData_) {
            d *= (1.0f - idleFadeProgress_);
        }
    } else {
        stopIdleFade();
        // Clearing the seed too means the next activate() starts from zeros, and render() now
        // shows the dots.
        displayData_.clear();
        targetData_.clear();
        lastActiveData_.clear();
    }
    render();
}

} // namespace quenbry::widget
