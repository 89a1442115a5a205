#pragma once

#include "Shared/Geometry.h"

#include <string>

namespace quenbry::widget {

// The onboarding spotlight drawn around the widget.
class TourHighlightOverlay {
public:
    virtual ~TourHighlightOverlay() = default;
    virtual void show(const Rect& around, const std::string& shortcut) = 0;
    virtual void hide() = 0;
    virtual bool isShowing() const = 0;
};

} // namespace quenbry::widget
