#pragma once

#include "Shared/Geometry.h"
#include "Shared/Log.h"

#include "quenbry/platform/Settings.h"
#include "quenbry/ui/Screen.h"

#include <cstdint>
#include <optional>

namespace quenbry::widget {

// Where the widget was: the bottom-left corner of its 34 x 48 box and the
// display it was on.
struct WidgetStoredPosition {
    double originX = 0;
    std::int64_t screenID = 0;
    double originY = 0;
    bool operator==(const WidgetStoredPosition&) const = default;
};

// The widget's saved position in the program's settings. Values that cannot
// be a position (a display number of 0 or less, coordinates that are not
// finite) are removed when read.
class WidgetPositionStore {
public:
    static constexpr const char* xKey = "quenbry.widget.originX";
    static constexpr const char* screenIDKey = "quenbry.widget.screenID";
    static constexpr const char* yKey = "quenbry.widget.originY";

    // `settings` may be null (nothing is saved or loaded).
    WidgetPositionStore(platform::Settings* settings, LogFn log);

    std::optional<WidgetStoredPosition> load();
    void save(Point origin, const ui::Screen& screen);

private:
    platform::Settings* settings_;
    LogFn log_;
};

} // namespace quenbry::widget
