#pragma once

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"
#include "quenbry/ui/Context.h"
#include "quenbry/ui/Text.h"

#include <memory>

namespace quenbry::ui::testing {

// A user interface on the manual clock with the fixed text metrics.
struct UiTestWorld {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    Context context{loop, std::make_shared<FixedFontMetrics>()};

    void advance(double seconds) { clock.advance(runtime::Seconds(seconds)); }
};

} // namespace quenbry::ui::testing
