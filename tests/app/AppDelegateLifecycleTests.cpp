/*
 * Tests the app delegate through AppFixture's mocks. They cover the order of set-up calls at
 * launch and its first state request, the values set before launch, and the termination sequence
 * on end of input. They also cover which messages capture events and panel callbacks send, how
 * incoming channels are routed, and that showing one banner hides the others. Most checks compare
 * the bridge's JSON lines or the log lines with exact lists.
 */
#include "AppFixture.h"

using namespace quenbry::test;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;

namespace {

TEST_F(AppFixture, StartUpRunsItsStepsInOrderAndAsksForState) {
    {
        // InSequence makes the three expected calls order-sensitive: a launch that makes them in
        // another order fails.
        InSequence order;
        EXPECT_CALL(panel, setCallbacks(_));
        EXPECT_CALL(*capture, setEventHandler(_));
        EXPECT_CALL(*assistant, configure(true, WidgetInteractionMode::onlyBubble));
    }
    launch();
    EXPECT_TRUE(app->selectionBubbleConfigured);
    EXPECT_EQ(sent(), (std::vector<std::string>{R"({"channel":"widget-bridge:request-state"})"}));
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{
                                "[AppDelegate] launching",
                                "[StdioBridge] bridge started",
                                "[PushToTalk] event tap unavailable, falling back to NSEvent monitors",
                                "[AppDelegate] ready",
                            }));
}

TEST_F(AppFixture, ThePanelIsMadeAtLaunchWithTheDelegatesPlatform) {
    // Null before launch, so the panel is built during launch and given the delegate's own
    // platform.
    EXPECT_EQ(panelPlatform, nullptr);
    launch();
    EXPECT_EQ(panelPlatform, &platform);
    EXPECT_EQ(&app->platform(), &platform);
    EXPECT_EQ(app->panel(), &panel);
}

TEST_F(AppFixture, InitialStateMatchesTheLaunchValues) {
    // No launch here: these are the values the delegate holds as constructed.
    EXPECT_EQ(app->currentPhase, BridgePhase::idle);
    EXPECT_EQ(app->minimumSelectionCharacterCountForLauncher, 3);
    EXPECT_EQ(app->selectionBubbleReadRetryLimit, 4);
    EXPECT_DOUBLE_EQ(app->selectionBubbleReadRetryDelay, 0.1);
    EXPECT_EQ(app->selectionBubbleInteractionMode, WidgetInteractionMode::onlyBubble);
    EXPECT_TRUE(app->selectionBubbleEnabled);
    EXPECT_EQ(app->tourWidgetShortcut, "Fn");
    EXPECT_EQ(app->polishSurface, PolishSurface::chip);
}

TEST_F(AppFixture, EndOfInputRunsTheTerminationSequenceAndEndsTheLoop) {
    launch();
    // With capture reporting that it is running, termination is expected to stop it after the
    // panel saves its position and the assistant tears down.
    ON_CALL(*capture, isCapturing()).WillByDefault(Return(true));
    {
        InSequence order;
        EXPECT_CALL(panel, savePosition());
        EXPECT_CALL(*assistant, teardown());
        EXPECT_CALL(*capture, stopForTermination());
    }
    // Closing the write end gives the delegate end of input. loop.run only returns once that
    // disconnect has terminated the app.
    input.closeWrite();
    loop.run(); // returns once the disconnect has terminated the app
    EXPECT_TRUE(app->isTerminated());
    const auto lines = logs.lines();
    // Only the last four log lines are compared, so the launch lines before them do not matter.
    const std::vector<std::string> tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "[AppDelegate] bridge disconnected (parent exited), terminating",
                        "[AudioCapture] capture stopped",
                        "[StdioBridge] bridge stopped",
                        "[AppDelegate] terminated",
                    }));
}

TEST_F(AppFixture, CaptureEventsAndPanelCommandsLeaveThroughTheBridge) {
    std::function<void(BridgeMessage)> captureEvents;
    WidgetPanel::Callbacks callbacks;
    EXPECT_CALL(*capture, setEventHandler(_)).WillOnce([&](auto handler) { captureEvents = handler; });
    EXPECT_CALL(panel, setCallbacks(_)).WillOnce([&](auto c) { callbacks = c; });
    launch();
    // Takes out the state request sent at launch, so the comparison below holds only the three
    // messages these callbacks send.
    sent();
    captureEvents({"widget-bridge:audio-capture-started", Payload{{"requestId", "r1"}}});
    callbacks.onCommand("widget-bridge:open-settings", Payload{{"section", "widget"}});
    EXPECT_CALL(*assistant, dismissStyleNudge());
    // Creating the style nudge both dismisses it on the assistant and asks the host to open
    // styles.
    callbacks.onStyleNudgeCreate();
    EXPECT_EQ(sent(), (std::vector<std::string>{
                          R"({"channel":"widget-bridge:audio-capture-started","payload":{"requestId":"r1"}})",
                          R"({"channel":"widget-bridge:open-settings","payload":{"section":"widget"}})",
                          R"({"channel":"widget-bridge:open-styles"})",
                      }));
}

TEST_F(AppFixture, EdgeToneMenuCallbacksFollowThePolishSurface) {
    WidgetPanel::Callbacks callbacks;
    EXPECT_CALL(panel, setCallbacks(_)).WillOnce([&](auto c) { callbacks = c; });
    launch();
    EXPECT_CALL(*assistant, edgeToneMenuSelect(_)).Times(0);
    // On the chip surface the tone menu index is dropped. Clearing the expectations removes the
    // Times(0) rule, so the later select(1) is counted afresh.
    callbacks.onToneMenuSelectIndex(1); // chip surface: ignored
    ::testing::Mock::VerifyAndClearExpectations(assistant);
    EXPECT_CALL(*assistant, beginEdgePolish());
    // Polishing the selection switches to the edge surface, and dismissing the tone menu switches
    // back to chip.
    callbacks.onSelectionPolish();
    EXPECT_EQ(app->polishSurface, PolishSurface::edge);
    EXPECT_CALL(*assistant, edgeToneMenuSelect(1));
    callbacks.onToneMenuSelectIndex(1);
    EXPECT_CALL(*assistant, edgeToneMenuDismiss());
    callbacks.onToneMenuDismiss();
    EXPECT_EQ(app->polishSurface, PolishSurface::chip);
}

TEST_F(AppFixture, DispatchRoutesChannelsAndLogsUnknownOnes) {
    launch();
    EXPECT_CALL(*assistant, handlePasteResult(_));
    EXPECT_CALL(*assistant, handleReadSelection(_));
    EXPECT_CALL(*assistant, handleGetFrontmostContext(_));
    EXPECT_CALL(*assistant, handleHostSelectionResult(_));
    EXPECT_CALL(*assistant, handleHostSelectionChanged(_));
    EXPECT_CALL(*capture, handleStart(_));
    EXPECT_CALL(*capture, stop());
    // Twelve channels go to seven mocked handlers. paste-ready without text, the two recording
    // channels and both unknown ones only log, and the phase stays idle throughout.
    for (const char* channel :
         {"widget-bridge:paste-ready", "widget-bridge:paste-result", "widget-bridge:read-selection",
          "widget-bridge:get-frontmost-context", "widget-bridge:selection-result", "widget-bridge:host-selection-changed",
          "widget-bridge:audio-capture-start", "widget-bridge:audio-capture-stop", "widget-bridge:recording-started",
          "widget-bridge:recording-stopped", "widget-bridge:no-such-thing", "widget-bridge:request-state"}) {
        deliverChannel(channel);
    }
    EXPECT_TRUE(logs.contains("[AppDelegate] paste-ready: no text in payload"));
    EXPECT_TRUE(logs.contains("[AppDelegate] recording started"));
    EXPECT_TRUE(logs.contains("[AppDelegate] recording stopped"));
    EXPECT_TRUE(logs.contains("[AppDelegate] unhandled event: widget-bridge:no-such-thing"));
    // An outgoing-only channel arriving from the host is unknown too.
    EXPECT_TRUE(logs.contains("[AppDelegate] unhandled event: widget-bridge:request-state"));
    EXPECT_EQ(app->currentPhase, BridgePhase::idle);
}

TEST_F(AppFixture, ShowingABannerHidesTheOtherTwo) {
    launch();
    // The panel's placement is passed on to showBanner. The banner being shown is never hidden
    // itself.
    ON_CALL(panel, placement()).WillByDefault(Return(WidgetPlacement::left));
    EXPECT_CALL(panel, hideBanner(BannerKind::postPasteFeedback));
    EXPECT_CALL(panel, hideBanner(BannerKind::npsSurvey));
    EXPECT_CALL(panel, hideBanner(BannerKind::csatSurvey)).Times(0);
    EXPECT_CALL(panel, showBanner(BannerKind::csatSurvey, WidgetPlacement::left));
    deliverChannel("widget-bridge:show-csat-survey");
}

} // namespace
