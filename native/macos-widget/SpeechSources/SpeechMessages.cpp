/*
 * Converts between JSON lines and the command and event structures, and names authorization
 * statuses for events. `decodeCommand` accepts only an object with a string "type"; "audioBase64"
 * is optional, null counts as absent, and any other non-string rejects the line. `encodeEvent`
 * writes "type" first, then each present field in a fixed order.
 */
#include "SpeechMessages.h"

#include <nlohmann/json.hpp>

namespace quenbry::speech {

std::optional<IncomingCommand> decodeCommand(std::string_view json) {
    // Parsing without exceptions turns malformed input into a discarded value. Extra keys are
    // ignored. Example: `{"type":"start-stream","audioBase64":null}` decodes with no audio, while
    // `{"type":5}` decodes to nothing.
    const auto doc = nlohmann::json::parse(json, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return std::nullopt;
    }
    const auto type = doc.find("type");
    if (type == doc.end() || !type->is_string()) {
        return std::nullopt;
    }
    IncomingCommand command{type->get<std::string>(), std::nullopt};
    if (const auto audio = doc.find("audioBase64"); audio != doc.end() && !audio->is_null()) {
        if (!audio->is_string()) {
            return std::nullopt;
        }
        command.audioBase64 = audio->get<std::string>();
    }
    return command;
}

std::string encodeEvent(const OutgoingEvent& event) {
    nlohmann::ordered_json object;
    object["type"] = event.type;
    const auto put = [&object](const char* key, const std::optional<std::string>& value) {
        if (value) {
            object[key] = *value;
        }
    };
    put("final", event.final);
    put("interim", event.interim);
    put("combined", event.combined);
    put("text", event.text);
    put("message", event.message);
    // Compact output with no newlines keeps each event on one line. The strict handler throws on
    // invalid UTF-8, and `writeEvent` catches that.
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}

std::string permissionMessage(platform::SpeechAuthorizationStatus status) {
    switch (status) {
    case platform::kSpeechAuthorizationNotDetermined:
        return "not-determined";
    case platform::kSpeechAuthorizationDenied:
        return "denied";
    case platform::kSpeechAuthorizationRestricted:
        return "restricted";
    case platform::kSpeechAuthorizationAuthorized:
        return "granted";
    default:
        return "unknown";
    }
}

// Authorized falls to the default; this message is only used when authorization did not succeed.
std::string permissionErrorMessage(platform::SpeechAuthorizationStatus status) {
    switch (status) {
    case platform::kSpeechAuthorizationNotDetermined:
        return "Speech recognition permission is still pending.";
    case platform::kSpeechAuthorizationDenied:
        return "Speech recognition permission was denied.";
    case platform::kSpeechAuthorizationRestricted:
        return "Speech recognition is restricted on this Mac.";
    default:
        return "Speech recognition is unavailable.";
    }
}

} // namespace quenbry::speech
