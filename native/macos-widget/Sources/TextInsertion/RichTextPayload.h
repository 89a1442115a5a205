#pragma once

#include "quenbry/text/AttributedString.h"

#include <string>

namespace quenbry::textinsertion {

// A text turned into styled text: the styled text, its characters (the text
// without Markdown signs) and whether it had any formatting at all. Without
// formatting the insertion flows insert the original text unchanged.
struct RichTextPayload {
    text::AttributedString attributed;
    std::string plainText;
    bool hasFormatting = false;
};

} // namespace quenbry::textinsertion
