#pragma once

#include "quenbry/platform/Accessibility.h"

#include <atspi/atspi.h>

#include <string_view>

namespace quenbry::platform::linuxos {

// Text attributes of an element with AT-SPI's Text interface, in UTF-16
// units: "AXValue", "AXNumberOfCharacters", "AXSelectedTextRange" and
// "AXSelectedText"; attributeUnsupported for any other.
AXAttributeResult readTextAttribute(AtspiText* text, std::string_view attribute);
// "AXStringForRange" and "AXBoundsForRange" (screen coordinates) for a range
// parameter; illegalArgument for a range outside the text.
AXAttributeResult readTextParameterized(AtspiText* text, std::string_view attribute, const AXValue& parameter);

// Writes through EditableText (null when the element has none):
// "AXValue" replaces the text and puts the caret at its end, "AXSelectedText"
// replaces the selection (or inserts at the caret) and puts the caret after
// the new text, "AXSelectedTextRange" selects a range (length 0: places the
// caret; needs only the Text interface).
AXError writeTextAttribute(AtspiText* text, AtspiEditableText* editable, std::string_view attribute, const AXValue& value);

} // namespace quenbry::platform::linuxos
