// QuenbrySpeech: runs the speech recogniser over audio streamed as JSON lines.
//
// The platform host chooses the recogniser (QUENBRY_PLATFORM, see
// docs/sim-desktop.md): pocketsphinx on "linux", the simulated desktop's
// scripted recogniser on "sim" (its "speech" fixture section, else a canned
// script).

#include "SpeechBridge.h"

#include "quenbry/platform/PlatformHost.h"
#include "quenbry/runtime/StandardDescriptors.h"

#include <csignal>
#include <iostream>
#include <string>
#include <thread>

using namespace quenbry;

int main() {
    runtime::openNullOntoClosedStandardDescriptors();
    // The reader and the output queue use cin and cout from different threads:
    // cin must not flush cout.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    // A host that goes away is noticed as the end of input, not as a signal.
    std::signal(SIGPIPE, SIG_IGN);

    runtime::RealClock clock;
    runtime::MainLoop loop(clock);
    std::string error;
    auto host = platform::PlatformHost::fromEnvironment(loop, clock, platform::PlatformHost::processEnvironment, error,
                                                        platform::PlatformNeeds{.speech = true});
    if (!host) {
        std::cerr << "QuenbrySpeech: " << error << '\n';
        return 2;
    }
    platform::SpeechRecognition& speech = *host->platform().speech;
    int status = 0;
    auto bridge = speech::SpeechBridge::create(speech, loop, std::cout, std::cerr, [&](int code) {
        status = code;
        loop.quit();
    });
    std::thread reader([weak = std::weak_ptr<speech::SpeechBridge>(bridge)] {
        speech::SpeechBridge::runReader(weak, std::cin);
    });
    loop.run();
    reader.join();
    bridge.reset();
    if (!host->shutdown(&error)) {
        std::cerr << "QuenbrySpeech: " << error << '\n';
    }
    return status;
}
