#pragma once

#include "quenbry/text/AttributedString.h"

#include <string>

namespace quenbry::text {

// Writes an attributed string as an RTF 1.x document: font table, list table
// for paragraphs that carry text lists (with the visible marker kept as
// \listtext so that readers without list support still show it), character
// formatting (font, size, bold, italic, underline, strikethrough), links as
// HYPERLINK fields and every non-ASCII character as \uN.
class RtfWriter {
public:
    static std::string write(const AttributedString& text);
};

} // namespace quenbry::text
