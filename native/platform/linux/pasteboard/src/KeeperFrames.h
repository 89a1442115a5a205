#pragma once

#include "quenbry/platform/Pasteboard.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenbry::platform::linuxos::keeper {

// The bytes a program sends the clipboard keeper: each flavour of the item
// as "<type length> <data length>\n" followed by the type and the data.
std::string encodeItem(const PasteboardItem& item);
// The item those bytes describe; none when they are cut short or malformed.
std::optional<PasteboardItem> decodeItem(std::string_view bytes);

} // namespace quenbry::platform::linuxos::keeper
