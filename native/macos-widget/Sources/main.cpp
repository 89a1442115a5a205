// Entry point of the widget program: an accessory process (no window of its
// own until the host's state asks for one) that runs its main loop until
// standard input ends.
#include "App/AppDelegate.h"
#include "App/InactiveComponents.h"
#include "Audio/AudioCaptureManager.h"
#include "Audio/MediaPauseController.h"
#include "Panel/WidgetArtwork.h"
#include "Panel/WidgetPanelController.h"

#include "quenbry/platform/PlatformHost.h"
#include "quenbry/runtime/Clock.h"
#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/StandardDescriptors.h"

#include <csignal>
#include <unistd.h>

using namespace quenbry;

int main() {
    runtime::openNullOntoClosedStandardDescriptors();
    // A host that closes its end of stdout must not kill us mid-write; the
    // write simply fails and the end of stdin then terminates the program.
    std::signal(SIGPIPE, SIG_IGN);

    runtime::RealClock clock;
    runtime::MainLoop mainLoop(clock);

    std::string error;
    auto platformHost =
        platform::PlatformHost::fromEnvironment(mainLoop, clock, platform::PlatformHost::processEnvironment, error,
                                                platform::PlatformNeeds{.desktop = true, .globalKeys = true, .exitSignals = true});
    if (!platformHost) {
        widget::log("AppDelegate", "platform unavailable: " + error);
        return 1;
    }

    platform::Platform& platform = platformHost->platform();
    auto components = widget::inactiveComponents();
    components.audioCapture = std::make_unique<widget::AudioCaptureManager>(
        platform.audioInput, mainLoop, widget::stderrLog(), platform::PlatformHost::processEnvironment);
    components.mediaPause = std::make_unique<widget::MediaPauseController>(
        mainLoop, platform.workspace, platform.systemAudio, platform.mediaControl, widget::stderrLog(),
        widget::MediaPauseController::ProcessIdentity{getpid(), getppid()});
    if (platform.accessibility != nullptr && platform.workspace != nullptr && platform.fileSystem != nullptr) {
        components.textInsertion = std::make_unique<textinsertion::TextInsertionCore>(
            textinsertion::TextInsertionCore::Services{*platform.accessibility, *platform.workspace, *platform.fileSystem, clock,
                                                       platform.pasteboard, platform.keyboard, platform.fonts},
            [](const std::string& line) { widget::log("TextInsertion", line); });
    }
    components.makePanel = [](platform::Platform& p) -> std::unique_ptr<widget::WidgetPanel> {
        if (p.windowServer == nullptr) {
            widget::log("WidgetPanel", "no window server: the widget runs without its panel");
            return std::make_unique<widget::InactivePanel>();
        }
        return std::make_unique<widget::WidgetPanelController>(widget::WidgetPanelController::Dependencies{
            *p.windowServer, p.settings, widget::stderrLog(), platform::PlatformHost::processEnvironment,
            widget::loadWidgetArtwork(p.fileSystem, p.images)});
    };
    auto app = std::make_shared<widget::AppDelegate>(platform, widget::stderrLog(), std::move(components));
    mainLoop.post([app] { app->applicationDidFinishLaunching(); });
    mainLoop.run();
    if (!platformHost->shutdown(&error)) {
        widget::log("AppDelegate", "platform shutdown failed: " + error);
    }
    return 0;
}
