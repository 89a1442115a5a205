#pragma once

#include "quenbry/ui/Layer.h"

namespace quenbry::widget {

// The press shrink of a clickable layer: quick scale-down while pressed, a
// small overshoot back to rest when released. Keyed "press-scale".
struct PressFeedback {
    static void apply(bool pressed, ui::Layer* layer, double scale = 0.94, double restScale = 1);
};

} // namespace quenbry::widget
