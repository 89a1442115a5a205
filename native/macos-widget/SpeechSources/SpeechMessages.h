#pragma once

#include "quenbry/platform/SpeechRecognizer.h"

#include <optional>
#include <string>
#include <string_view>

namespace quenbry::speech {

// One input line: a command.
struct IncomingCommand {
    std::string type;
    std::optional<std::string> audioBase64;
};

// One output line: an event. Absent fields are left out of the JSON.
struct OutgoingEvent {
    std::string type;
    std::optional<std::string> final;
    std::optional<std::string> interim;
    std::optional<std::string> combined;
    std::optional<std::string> text;
    std::optional<std::string> message;

    bool operator==(const OutgoingEvent&) const = default;
};

// Decodes a JSON object with a string "type" and an optional string
// "audioBase64" (null counts as absent); other keys are ignored.
std::optional<IncomingCommand> decodeCommand(std::string_view json);

// Compact JSON with the keys in declaration order. Throws when a string is
// not valid UTF-8.
std::string encodeEvent(const OutgoingEvent& event);

// "permission-status" wording of an authorization status.
std::string permissionMessage(platform::SpeechAuthorizationStatus status);

// The "error" text for a start that was not granted.
std::string permissionErrorMessage(platform::SpeechAuthorizationStatus status);

} // namespace quenbry::speech
