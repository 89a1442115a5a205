#pragma once

namespace quenbry::widget {

// Points, origin bottom-left, y up: the widget's screen coordinate system.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

} // namespace quenbry::widget
