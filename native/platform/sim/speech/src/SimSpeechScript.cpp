/*
 * Converts between a SpeechScript and its "speech" JSON section. readSpeechScript first rejects
 * any member that is neither a known key nor one of the caller's extras. It then reads each member
 * over the given base, so members left out keep the base's values. speechScriptToJson writes the
 * same nine members, so its output reads back. Errors report the offending member's JSON pointer
 * through json::fail.
 */
#include "quenbry/platform/sim/SimSpeechScript.h"

#include <algorithm>

namespace quenbry::platform::sim {

namespace {

// The members readSpeechScript accepts and speechScriptToJson writes; this list, the read and the
// write must name the same keys.
const std::initializer_list<std::string_view> kMembers = {"authorization", "afterRequest",   "supportedLocales",
                                                          "preferredLanguages", "currentLocale", "transcript",
                                                          "finalResult",   "formatAvailable", "buffersAvailable"};

// An absent key returns the fallback; a present one must be an array of strings and replaces the
// list whole, so an empty array empties it. A bad element's error pointer is extended by its
// index.
std::vector<std::string> readStrings(const Json& object, const std::string& path, std::string_view key,
                                     std::vector<std::string> fallback) {
    if (!object.contains(key)) {
        return fallback;
    }
    const std::string at = json::pointer(path, key);
    const Json& list = json::expectArray(object[std::string(key)], at);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].is_string()) {
            json::fail(json::pointer(at, i), "expected a string");
        }
        out.push_back(list[i].get<std::string>());
    }
    return out;
}

// Only the integers 0 to 3 are accepted; an absent key gives the fallback.
platform::SpeechAuthorizationStatus readStatus(const Json& object, const std::string& path, std::string_view key,
                                               platform::SpeechAuthorizationStatus fallback) {
    const auto value = json::optionalInt(object, path, key);
    if (!value) {
        return fallback;
    }
    if (*value < 0 || *value > 3) {
        json::fail(json::pointer(path, key), "expected 0 (not determined), 1 (denied), 2 (restricted) or 3 (authorized)");
    }
    return *value;
}

} // namespace

// Starts from SpeechScript's default members, adds the transcript every session answers with, and
// turns history off.
SpeechScript cannedSpeechScript() {
    SpeechScript script;
    script.autoTranscript = "hello from the simulated recognizer";
    script.keepHistory = false;
    return script;
}

SpeechScript readSpeechScript(const Json& section, const std::string& path, SpeechScript base,
                              std::initializer_list<std::string_view> extra) {
    json::expectObject(section, path);
    // Every key is checked before any member is read, so an unknown member is reported even when
    // another member is also malformed.
    for (const auto& item : section.items()) {
        const bool known = std::find(kMembers.begin(), kMembers.end(), item.key()) != kMembers.end() ||
                           std::find(extra.begin(), extra.end(), item.key()) != extra.end();
        if (!known) {
            json::fail(json::pointer(path, item.key()), "unknown member");
        }
    }
    SpeechScript script = std::move(base);
    script.status = readStatus(section, path, "authorization", script.status);
    script.afterRequest = readStatus(section, path, "afterRequest", script.afterRequest);
    script.supportedLocales = readStrings(section, path, "supportedLocales", script.supportedLocales);
    script.preferredLanguages = readStrings(section, path, "preferredLanguages", script.preferredLanguages);
    script.currentLocale = json::optionalString(section, path, "currentLocale").value_or(script.currentLocale);
    // Three cases: absent keeps the base, null removes the transcript so no results are posted,
    // and anything else must be a string.
    if (section.contains("transcript")) {
        if (section["transcript"].is_null()) {
            script.autoTranscript.reset();
        } else {
            script.autoTranscript = json::requireString(section, path, "transcript");
        }
    }
    script.deliverFinal = json::optionalBool(section, path, "finalResult").value_or(script.deliverFinal);
    script.formatAvailable = json::optionalBool(section, path, "formatAvailable").value_or(script.formatAvailable);
    script.buffersAvailable = json::optionalBool(section, path, "buffersAvailable").value_or(script.buffersAvailable);
    return script;
}

Json speechScriptToJson(const SpeechScript& script) {
    return Json{{"authorization", script.status},
                {"afterRequest", script.afterRequest},
                {"supportedLocales", script.supportedLocales},
                {"preferredLanguages", script.preferredLanguages},
                {"currentLocale", script.currentLocale},
                {"transcript", script.autoTranscript ? Json(*script.autoTranscript) : Json(nullptr)},
                {"finalResult", script.deliverFinal},
                {"formatAvailable", script.formatAvailable},
                {"buffersAvailable", script.buffersAvailable}};
}

} // namespace quenbry::platform::sim
