// QuenbrySpeech: runs the speech recogniser over audio streamed as JSON lines.
//
// QUENBRY_PLATFORM selects the recogniser: "linux" (the default) uses
// pocketsphinx, "sim" the scripted recogniser (script from the "speech"
// object of the fixture named by QUENBRY_SIM_DESKTOP, else a canned one).

#include "SpeechBridge.h"

#include "quenbry/platform/linux/PocketsphinxSpeechRecognition.h"
#include "quenbry/platform/sim/SimSpeechScript.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

using namespace quenbry;

std::unique_ptr<platform::SpeechRecognition> makeSpeech(runtime::MainLoop& loop) {
    const char* platformName = std::getenv("QUENBRY_PLATFORM");
    const std::string name = platformName != nullptr ? platformName : "linux";
    if (name == "linux") {
        return std::make_unique<platform::linuxos::PocketsphinxSpeechRecognition>(loop);
    }
    if (name == "sim") {
        platform::sim::SpeechScript script = platform::sim::cannedSpeechScript();
        if (const char* fixture = std::getenv("QUENBRY_SIM_DESKTOP"); fixture != nullptr && *fixture != '\0') {
            auto loaded = platform::sim::loadSpeechScript(fixture);
            if (auto* error = std::get_if<std::string>(&loaded)) {
                std::cerr << "QuenbrySpeech: " << *error << '\n';
                return nullptr;
            }
            script = std::get<platform::sim::SpeechScript>(std::move(loaded));
            script.keepHistory = false;
        }
        return std::make_unique<platform::sim::SimSpeechRecognition>(std::move(script), &loop);
    }
    std::cerr << "QuenbrySpeech: unknown QUENBRY_PLATFORM \"" << name << "\" (use linux or sim)\n";
    return nullptr;
}

} // namespace

int main() {
    // The reader and the output queue use cin and cout from different threads:
    // cin must not flush cout.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    // A host that goes away is noticed as the end of input, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);

    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    auto speech = makeSpeech(loop);
    if (!speech) {
        return 2;
    }
    int status = 0;
    auto bridge = speech::SpeechBridge::create(*speech, loop, std::cout, std::cerr, [&](int code) {
        status = code;
        loop.quit();
    });
    std::thread reader([weak = std::weak_ptr<speech::SpeechBridge>(bridge)] {
        speech::SpeechBridge::runReader(weak, std::cin);
    });
    loop.run();
    reader.join();
    bridge.reset();
    speech.reset();
    return status;
}
