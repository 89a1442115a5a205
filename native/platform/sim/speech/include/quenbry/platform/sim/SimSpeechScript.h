#pragma once

#include "quenbry/platform/sim/SimJson.h"
#include "quenbry/platform/sim/SimSpeechRecognition.h"

#include <string>

namespace quenbry::platform::sim {

// The script a program runs with when no fixture names one: permission
// granted, English, and a fixed transcript answered for every session.
SpeechScript cannedSpeechScript();

// Reads the members of a "speech" section (keys in docs/speech.md) over
// `base`. Throws SimError naming the offending member; `path` is the
// section's JSON pointer. `extra` names members to accept and ignore.
SpeechScript readSpeechScript(const Json& section, const std::string& path, SpeechScript base,
                              std::initializer_list<std::string_view> extra = {});

// The script as a "speech" section (loads back through readSpeechScript).
Json speechScriptToJson(const SpeechScript& script);

} // namespace quenbry::platform::sim
