/*
 * Owns the widget's lifetime. The constructor builds two push-to-talk monitors. Launch makes the
 * panel, starts the stdio bridge, asks the host for state, then starts push-to-talk and the
 * selection assistant. Incoming channels go to handlers on this class or on components, and
 * outgoing messages pass through send. Termination runs once, stops everything, flushes the bridge
 * and quits the main loop. Callbacks are bound through weak_from_this, so the delegate must be
 * owned by a shared_ptr before launch.
 */
#include "App/AppDelegate.h"

#include "quenbry/runtime/WorkItem.h"

#include <array>
#include <utility>

namespace quenbry::widget {

AppDelegate::AppDelegate(platform::Platform& platform, LogFn log, Components components, StdioBridge::Io io)
    : platform_(platform), mainLoop_(platform.mainLoop), log_(std::move(log)), components_(std::move(components)),
      io_(io) {
    // The two monitors are built the same way. Neither is started here, and configurePushToTalk
    // assigns their callbacks.
    pushToTalkMonitor = std::make_unique<PushToTalkMonitor>(platform.keyboard, platform.accessibility, mainLoop_, log_);
    fnCaptureMonitor = std::make_unique<PushToTalkMonitor>(platform.keyboard, platform.accessibility, mainLoop_, log_);
}

AppDelegate::~AppDelegate() {
    // A read or write still under way may keep the bridge a little longer than
    // this delegate; it must not post to a main loop that may go with us.
    if (bridge_) {
        bridge_->detach();
    }
}

void AppDelegate::applicationDidFinishLaunching() {
    logLine("launching");
    // Made before the bridge starts, since most handlers dereference panel_ without checking it.
    panel_ = components_.makePanel(platform_);
    installPanelCallbacks();

    bridge_ = StdioBridge::create(mainLoop_, log_, io_);
    // The delegate is set before start so the first message has a receiver.
    bridge_->setDelegate(weak_from_this());
    bridge_->start();

    // Audio capture events are forwarded to the host unchanged, on their own channel and with
    // their own payload.
    components_.audioCapture->setEventHandler(runtime::weakTask(
        weak_from_this(), [](AppDelegate& self, BridgeMessage event) { self.send(event.channel, std::move(event.payload)); }));

    // The host's reply drives syncPhaseState, which sets the hotkeys and the suspension.
    send("widget-bridge:request-state");

    // Callbacks are assigned before the start so the first key event reaches its handler. The
    // capture monitor starts only when push-to-talk is suspended.
    configurePushToTalk();
    pushToTalkMonitor->start();

    // If applySelectionSettings already configured the assistant, it is restarted rather than
    // configured twice.
    if (selectionBubbleConfigured) {
        components_.selectionAssistant->restartMonitor();
    } else {
        configureSelectionAssistant();
    }
    logLine("ready");
}

void AppDelegate::configureSelectionAssistant() {
    // Set first so that later settings changes restart the monitor instead of configuring again.
    selectionBubbleConfigured = true;
    components_.selectionAssistant->configure(selectionBubbleEnabled, selectionBubbleInteractionMode);
}

void AppDelegate::installPanelCallbacks() {
    using runtime::weakTask;
    const std::weak_ptr<AppDelegate> weak = weak_from_this();
    WidgetPanel::Callbacks callbacks;
    callbacks.onCommand = weakTask(weak, [](AppDelegate& self, const std::string& channel, std::optional<Payload> payload) {
        self.send(channel, std::move(payload));
    });
    callbacks.onSelectionPolish = weakTask(weak, [](AppDelegate& self) {
        // Marking the edge surface makes the panel's tone-menu select and dismiss act only during
        // an edge polish; apply is not gated.
        self.polishSurface = PolishSurface::edge;
        self.components_.selectionAssistant->beginEdgePolish();
    });
    callbacks.onSelectionVoiceCommand =
        weakTask(weak, [](AppDelegate& self) { self.components_.selectionAssistant->startEdgeVoiceCommand(); });
    callbacks.onToneMenuSelectIndex = weakTask(weak, [](AppDelegate& self, int index) {
        if (self.polishSurface == PolishSurface::edge) {
            self.components_.selectionAssistant->edgeToneMenuSelect(index);
        }
    });
    callbacks.onToneMenuApply =
        weakTask(weak, [](AppDelegate& self, int index) { self.components_.selectionAssistant->edgeToneMenuApply(index); });
    callbacks.onToneMenuDismiss = weakTask(weak, [](AppDelegate& self) {
        if (self.polishSurface == PolishSurface::edge) {
            self.polishSurface = PolishSurface::chip;
            self.components_.selectionAssistant->edgeToneMenuDismiss();
        }
    });
    callbacks.onStyleNudgeCreate = weakTask(weak, [](AppDelegate& self) {
        self.send("widget-bridge:open-styles");
        self.components_.selectionAssistant->dismissStyleNudge();
    });
    callbacks.onAccentModeChanged =
        weakTask(weak, [](AppDelegate& self) { self.components_.selectionAssistant->refreshAccentColours(); });
    panel_->setCallbacks(std::move(callbacks));
}

void AppDelegate::applicationWillTerminate() {
    // The panel is null if termination precedes launch; the selection assistant and audio capture
    // are used without a check.
    if (panel_) {
        panel_->savePosition();
    }
    pushToTalkMonitor->stop();
    fnCaptureMonitor->stop();
    if (primaryDoubleTapMonitor) {
        primaryDoubleTapMonitor->stop();
    }
    components_.selectionAssistant->teardown();
    if (components_.audioCapture->isCapturing()) {
        components_.audioCapture->stopForTermination();
        log_("AudioCapture", "capture stopped");
    }
    if (bridge_) {
        bridge_->flush(); // what was sent before termination still leaves
        bridge_->stop();
    }
    logLine("terminated");
}

void AppDelegate::terminate() {
    // Both the bridge disconnect and other callers can reach this, but the sequence runs once.
    if (terminated_) {
        return;
    }
    terminated_ = true;
    applicationWillTerminate();
    mainLoop_.quit();
}

void AppDelegate::bridgeDidDisconnect(StdioBridge&) {
    logLine("bridge disconnected (parent exited), terminating");
    terminate();
}

void AppDelegate::send(const std::string& channel, std::optional<Payload> payload) {
    // Before launch or without a bridge, messages are silently dropped.
    if (bridge_) {
        bridge_->send({channel, std::move(payload)});
    }
}

void AppDelegate::bridgeDidReceive(StdioBridge&, const BridgeMessage& message) {
    using Handler = void (*)(AppDelegate&, const BridgeMessage&);
    // Tested in this order; the first match handles the message.
    static const std::array<std::pair<std::string_view, Handler>, 21> kDispatch = {{
        {"widget-bridge:state-changed", [](AppDelegate& a, const BridgeMessage& m) { a.handleStateChanged(m); }},
        {"widget-bridge:shell-state-changed",
         [](AppDelegate& a, const BridgeMessage& m) { a.handleShellStateChanged(m); }},
        {"widget-bridge:recording-patch", [](AppDelegate& a, const BridgeMessage& m) { a.handleRecordingPatch(m); }},
        {"widget-bridge:review-patch", [](AppDelegate& a, const BridgeMessage& m) { a.handleReviewPatch(m); }},
        {"widget-bridge:overlay-patch", [](AppDelegate& a, const BridgeMessage& m) { a.handleOverlayPatch(m); }},
        {"widget-bridge:recording-started", [](AppDelegate& a, const BridgeMessage&) { a.logLine("recording started"); }},
        {"widget-bridge:recording-stopped", [](AppDelegate& a, const BridgeMessage&) { a.logLine("recording stopped"); }},
        {"widget-bridge:processing-finished",
         [](AppDelegate& a, const BridgeMessage& m) { a.handleProcessingFinished(m); }},
        {"widget-bridge:paste-ready",
         [](AppDelegate& a, const BridgeMessage& m) { a.handlePasteReady(m); }},
        {"widget-bridge:paste-result",
         [](AppDelegate& a, const BridgeMessage& m) { a.components_.selectionAssistant->handlePasteResult(m); }},
        {"widget-bridge:read-selection",
         [](AppDelegate& a, const BridgeMessage& m) { a.components_.selectionAssistant->handleReadSelection(m); }},
        {"widget-bridge:get-frontmost-context",
         [](AppDelegate& a, const BridgeMessage& m) { a.components_.selectionAssistant->handleGetFrontmostContext(m); }},
        {"widget-bridge:selection-result",
         [](AppDelegate& a, const BridgeMessage& m) { a.components_.selectionAssistant->handleHostSelectionResult(m); }},
        {"widget-bridge:host-selection-changed",
         [](AppDelegate& a, const BridgeMessage& m) { a.components_.selectionAssistant->handleHostSelectionChanged(m); }},
        {"widget-bridge:tour-highlight", [](AppDelegate& a, const BridgeMessage& m) { a.handleTourHighlight(m); }},
        {"widget-bridge:show-post-paste-feedback",
         [](AppDelegate& a, const BridgeMessage&) { a.showBanner(BannerKind::postPasteFeedback); }},
        {"widget-bridge:show-csat-survey", [](AppDelegate& a, const BridgeMessage&) { a.showBanner(BannerKind::csatSurvey); }},
        {"widget-bridge:show-nps-survey", [](AppDelegate& a, const BridgeMessage&) { a.showBanner(BannerKind::npsSurvey); }},
        {"widget-bridge:audio-capture-start",
         [](AppDelegate& a, const BridgeMessage& m) { a.components_.audioCapture->handleStart(m); }},
        {"widget-bridge:audio-capture-stop", [](AppDelegate& a, const BridgeMessage&) { a.components_.audioCapture->stop(); }},
        {"widget-bridge:error", [](AppDelegate& a, const BridgeMessage& m) { a.handleError(m); }},
    }};
    // A linear scan over 21 exact channel names. Any channel not listed is logged and ignored.
    for (const auto& [channel, handler] : kDispatch) {
        if (message.channel == channel) {
            handler(*this, message);
            return;
        }
    }
    logLine("unhandled event: " + message.channel);
}

void AppDelegate::showBanner(BannerKind kind) {
    // Only one banner shows at a time: the other two kinds are hidden before this one appears at
    // the panel's current placement.
    for (BannerKind other : {BannerKind::postPasteFeedback, BannerKind::csatSurvey, BannerKind::npsSurvey}) {
        if (other != kind) {
            panel_->hideBanner(other);
        }
    }
    panel_->showBanner(kind, panel_->placement());
}

} // namespace quenbry::widget
