// Entry point of the widget program: an accessory process (no window of its
// own until the host's state asks for one) that runs its main loop until
// standard input ends.
#include "App/AppDelegate.h"
#include "App/InactiveComponents.h"

#include "quenbry/platform/PlatformHost.h"
#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/MainLoop.h"

#include <csignal>

using namespace quenbry;

int main() {
    // A host that closes its end of stdout must not kill us mid-write; the
    // write simply fails and the end of stdin then terminates the program.
    std::signal(SIGPIPE, SIG_IGN);

    runtime::RealClock clock;
    runtime::MainLoop mainLoop(clock);

    std::string error;
    auto platformHost =
        platform::PlatformHost::fromEnvironment(mainLoop, clock, platform::PlatformHost::processEnvironment, error);
    if (!platformHost) {
        widget::log("AppDelegate", "platform unavailable: " + error);
        return 1;
    }

    widget::AppDelegate::Components components;
    components.makePanel = [] { return std::make_unique<widget::InactivePanel>(); };
    components.tourHighlight = std::make_unique<widget::InactiveTourHighlight>();
    components.hotkeys = std::make_unique<widget::InactiveHotkeys>();
    components.mediaPause = std::make_unique<widget::InactiveMediaPause>();
    components.audioCapture = std::make_unique<widget::InactiveAudioCapture>();
    components.selectionAssistant = std::make_unique<widget::InactiveSelectionAssistant>();
    components.pasteReady = std::make_unique<widget::InactivePasteReady>();

    auto app = std::make_shared<widget::AppDelegate>(mainLoop, widget::stderrLog(), std::move(components));
    mainLoop.post([app] { app->applicationDidFinishLaunching(); });
    mainLoop.run();
    if (!platformHost->shutdown(&error)) {
        widget::log("AppDelegate", "platform shutdown failed: " + error);
    }
    return 0;
}
