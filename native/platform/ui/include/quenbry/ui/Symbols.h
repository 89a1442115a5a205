#pragma once

#include "quenbry/ui/Image.h"

#include <string>
#include <vector>

namespace quenbry::ui {

// The system symbols the product uses, drawn from the toolkit's own outlines
// as template images (tinted by whoever shows them): "xmark",
// "chevron.down", "chevron.left", "square.on.square", "hand.thumbsup",
// "hand.thumbsdown" (both also ".fill"), "star" and "star.fill". `pointSize`
// is the symbol's height and width. None for an unknown name.
ImageRef systemSymbol(const std::string& name, double pointSize = 16);
const std::vector<std::string>& systemSymbolNames();

} // namespace quenbry::ui
