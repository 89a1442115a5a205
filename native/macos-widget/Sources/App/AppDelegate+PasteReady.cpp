// "paste-ready": the host's finished dictation goes into the focused field,
// and the host learns how it arrived.
#include "App/AppDelegate.h"

#include "quenbry/text/Whitespace.h"

namespace quenbry::widget {

using textinsertion::InsertionVerification;
using textinsertion::TextInsertResult;

void AppDelegate::handlePasteReady(const BridgeMessage& message) {
    const Payload empty;
    // A missing payload becomes an empty map, so the text check below logs and returns.
    const Payload& payload = message.payload ? *message.payload : empty;
    // Absent keys yield null; each field is looked up twice, once to test and once to read.
    const auto field = [&payload](const char* key) -> const AnyCodableValue* {
        auto it = payload.find(key);
        return it != payload.end() ? &it->second : nullptr;
    };
    const std::string* text = field("text") ? field("text")->asString() : nullptr;
    // Text of only whitespace or newlines inserts nothing, and no paste-result is sent back.
    if (text == nullptr || text::trimWhitespaceAndNewlines(*text).empty()) {
        logLine("paste-ready: no text in payload");
        return;
    }
    const bool* undo = field("undo") ? field("undo")->asBool() : nullptr;
    const std::string* requestId = field("requestId") ? field("requestId")->asString() : nullptr;

    // The engine trims the text itself.
    textinsertion::TextInsertOutcome outcome;
    // Without an engine the outcome stays default-constructed, and that default result is still
    // reported to the host.
    if (components_.textInsertion) {
        outcome = components_.textInsertion->insertDetailed(*text, undo != nullptr && *undo, std::nullopt);
    } else {
        logLine("paste-ready: no text insertion engine");
    }
    const std::string method(textinsertion::rawValue(outcome.result));
    // Only an explicit failed verification counts as unverified; any other verification state
    // reports verified=true.
    const bool verified = outcome.verification != InsertionVerification::failed;
    logLine("paste result: " + method + ", verified=" + (verified ? "true" : "false"));

    const bool success = textinsertion::isSuccess(outcome.result);
    // "clipboardOnly" is simply the negation of success. On failure the method name is repeated as
    // "error".
    Payload answer{{"success", success}, {"method", method}, {"clipboardOnly", !success}, {"verified", verified}};
    if (requestId != nullptr) {
        answer["requestId"] = *requestId;
    }
    if (!success) {
        answer["error"] = method;
    }
    send("widget-bridge:paste-result", std::move(answer));
}

} // namespace quenbry::widget
