/*
 * Reads and writes single bridge lines. Decoding runs in stages: a bracket-depth pre-scan, the
 * JSON parse, the object and "channel" checks, then payload conversion. Each failing stage sets
 * `error` and returns none. Encoding builds the object and dumps it compactly, letting conversion
 * errors propagate.
 */
#include "Bridge/BridgeMessage.h"

#include <nlohmann/json.hpp>

namespace quenbry::widget {

namespace {

// True when brackets outside strings nest deeper than `limit`.
bool nestsDeeperThan(std::string_view text, std::size_t limit) {
    // Depth counts open brackets outside strings; for example, "[[1]]" reaches 2, and with the
    // limit of 512 the 513th opening returns true.
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash makes the next character literal, so an escaped quote does not end the
            // string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) {
                return true;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<BridgeMessage> decodeBridgeMessage(std::string_view line, std::string& error) {
    if (nestsDeeperThan(line, kMaxJsonNesting)) {
        error = "nesting too deep";
        return std::nullopt;
    }
    nlohmann::json json;
    try {
        // Malformed text, including trailing content after the value, throws here, and the
        // library's message becomes the error.
        json = nlohmann::json::parse(line.begin(), line.end());
    } catch (const nlohmann::json::exception& e) {
        error = e.what();
        return std::nullopt;
    }
    if (!json.is_object()) {
        error = "not an object";
        return std::nullopt;
    }
    auto channel = json.find("channel");
    if (channel == json.end() || !channel->is_string()) {
        error = "missing string \"channel\"";
        return std::nullopt;
    }
    BridgeMessage message{channel->get<std::string>(), std::nullopt};
    // A null payload counts as absent, just as a missing key does.
    if (auto payload = json.find("payload"); payload != json.end() && !payload->is_null()) {
        if (!payload->is_object()) {
            error = "\"payload\" is not an object";
            return std::nullopt;
        }
        try {
            // The is_object check above guarantees fromJson returns the object case, so asObject
            // is non-null; an unsupported nested value throws and is reported.
            message.payload = *AnyCodableValue::fromJson(*payload).asObject();
        } catch (const std::exception& e) {
            error = e.what();
            return std::nullopt;
        }
    }
    return message;
}

std::string encodeBridgeMessage(const BridgeMessage& message) {
    nlohmann::json json = nlohmann::json::object();
    json["channel"] = message.channel;
    if (message.payload) {
        // toJson throws for a non-finite double, and the strict dump throws for invalid UTF-8;
        // both reach the caller.
        json["payload"] = AnyCodableValue(*message.payload).toJson();
    }
    // Strict: a string that is not valid UTF-8 is an encoding error, as it
    // would be for the host's JSON reader.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

} // namespace quenbry::widget
