#pragma once

#include "quenbry/platform/sim/SimSpeechRecognition.h"

#include <string>
#include <variant>

namespace quenbry::platform::sim {

// The script a program runs with when no fixture names one: permission
// granted, English, and a fixed transcript answered for every session.
SpeechScript cannedSpeechScript();

// Reads the optional "speech" object of a sim desktop fixture (keys in
// docs/speech.md) over the canned script. Returns the script, or an error
// message when the file cannot be read or the object is malformed.
std::variant<SpeechScript, std::string> loadSpeechScript(const std::string& fixturePath);

// The same from fixture text (for tests).
std::variant<SpeechScript, std::string> parseSpeechScript(const std::string& fixtureText);

} // namespace quenbry::platform::sim
