/*
 * Builds a Components bundle with one new inactive object in each slot. The panel slot is a
 * factory that ignores its platform argument and returns a fresh InactivePanel on each call.
 */
#include "App/InactiveComponents.h"

namespace quenbry::widget {

AppDelegate::Components inactiveComponents() {
    AppDelegate::Components c;
    c.makePanel = [](platform::Platform&) { return std::make_unique<InactivePanel>(); };
    c.tourHighlight = std::make_unique<InactiveTourHighlight>();
    c.mediaPause = std::make_unique<InactiveMediaPause>();
    c.audioCapture = std::make_unique<InactiveAudioCapture>();
    c.selectionAssistant = std::make_unique<InactiveSelectionAssistant>();
    return c;
}

} // namespace quenbry::widget
