#pragma once

#include "Bridge/AnyCodableValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenbry::widget {

// The envelope of every line on the bridge, in both directions.
struct BridgeMessage {
    std::string channel;
    std::optional<Payload> payload;

    bool operator==(const BridgeMessage&) const = default;
};

// Nesting deeper than this is rejected before parsing, so that a hostile line
// cannot exhaust the stack of the recursive value conversions.
inline constexpr std::size_t kMaxJsonNesting = 512;

// Decodes one line (without its LF). Fails for anything that is not a JSON
// object with a string "channel" and a "payload" that is an object, null or
// absent; `error` then says why.
std::optional<BridgeMessage> decodeBridgeMessage(std::string_view line, std::string& error);

// Compact JSON without a trailing LF; "payload" is left out when absent.
// Throws std::exception when the message cannot be encoded.
std::string encodeBridgeMessage(const BridgeMessage& message);

} // namespace quenbry::widget
