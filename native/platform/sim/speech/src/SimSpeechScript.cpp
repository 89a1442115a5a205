#include "quenbry/platform/sim/SimSpeechScript.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace quenbry::platform::sim {

SpeechScript cannedSpeechScript() {
    SpeechScript script;
    script.autoTranscript = "hello from the simulated recognizer";
    script.keepHistory = false;
    return script;
}

std::variant<SpeechScript, std::string> parseSpeechScript(const std::string& fixtureText) {
    SpeechScript script = cannedSpeechScript();
    const auto doc = nlohmann::json::parse(fixtureText, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return std::string("fixture is not a JSON object");
    }
    const auto found = doc.find("speech");
    if (found == doc.end()) {
        return script;
    }
    const auto& speech = *found;
    if (!speech.is_object()) {
        return std::string("\"speech\" is not an object");
    }
    try {
        if (auto it = speech.find("authorization"); it != speech.end()) {
            script.status = it->get<int>();
        }
        if (auto it = speech.find("afterRequest"); it != speech.end()) {
            script.afterRequest = it->get<int>();
        }
        if (auto it = speech.find("supportedLocales"); it != speech.end()) {
            script.supportedLocales = it->get<std::vector<std::string>>();
        }
        if (auto it = speech.find("preferredLanguages"); it != speech.end()) {
            script.preferredLanguages = it->get<std::vector<std::string>>();
        }
        if (auto it = speech.find("currentLocale"); it != speech.end()) {
            script.currentLocale = it->get<std::string>();
        }
        if (auto it = speech.find("transcript"); it != speech.end()) {
            script.autoTranscript = it->is_null() ? std::nullopt : std::optional(it->get<std::string>());
        }
        if (auto it = speech.find("finalResult"); it != speech.end()) {
            script.deliverFinal = it->get<bool>();
        }
        if (auto it = speech.find("formatAvailable"); it != speech.end()) {
            script.formatAvailable = it->get<bool>();
        }
    } catch (const nlohmann::json::exception& e) {
        return std::string("bad \"speech\" value: ") + e.what();
    }
    return script;
}

std::variant<SpeechScript, std::string> loadSpeechScript(const std::string& fixturePath) {
    std::ifstream in(fixturePath, std::ios::binary);
    if (!in) {
        return "cannot read " + fixturePath;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return parseSpeechScript(text.str());
}

} // namespace quenbry::platform::sim
