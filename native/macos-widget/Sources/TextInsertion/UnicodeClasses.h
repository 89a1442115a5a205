#pragma once

namespace quenbry::textinsertion::unicode {

// Characters with a numeric value (decimal digits, superscripts, fractions,
// circled and CJK numbers, ...).
bool isNumeric(char32_t codePoint);
// Punctuation or symbol (general categories P and S), as emphasis flanking rules use it.
bool isPunctuation(char32_t codePoint);
// ASCII white space and space separators (Zs).
bool isWhitespace(char32_t codePoint);

} // namespace quenbry::textinsertion::unicode
