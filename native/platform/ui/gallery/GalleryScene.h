#pragma once

#include "quenbry/ui/Window.h"
#include "quenbry/ui/WindowServer.h"

#include <memory>
#include <vector>

namespace quenbry::ui::gallery {

// A recording pill: 200 x 44 points with a soft shadow, a gradient fill, a
// ring and 40 bars whose heights animate for ever. The window leaves room
// for the shadow around the pill.
struct WaveformPill {
    std::shared_ptr<Window> window;
    std::vector<std::shared_ptr<Layer>> bars;
};
WaveformPill makeWaveformPill(WindowServer& server, Point origin);

// A dialog card: continuous corners, border, shadow, a title, a wrapped and
// truncated body, a text field with its placeholder and a row of tinted
// symbols.
std::shared_ptr<Window> makeCard(WindowServer& server, Point origin);

// Shape layers (an even-odd ring, a partly drawn arc), a diagonal gradient,
// an SVG image and a text layer, with an appearing scale animation.
std::shared_ptr<Window> makeShapes(WindowServer& server, Point origin);

// All three, ordered front; the region that holds them.
struct Gallery {
    WaveformPill pill;
    std::shared_ptr<Window> card;
    std::shared_ptr<Window> shapes;
    Rect region;
};
Gallery makeGallery(WindowServer& server);

} // namespace quenbry::ui::gallery
