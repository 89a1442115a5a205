/*
 * Tests how the app delegate reacts to error, processing-finished and tour-highlight messages from
 * the bridge. Each test starts from a launched delegate whose panel, tour overlay and selection
 * assistant are mocks. A test feeds JSON messages through the real decoder, then checks which mock
 * calls follow and in what order. Mock return values set with ON_CALL steer each branch: an active
 * voice command, a pending preview request id, an active inline polish, or a tucked edge peek.
 */
#include "AppFixture.h"

using namespace quenbry::test;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Return;
using nlohmann::json;

namespace {

// Launching in the constructor means every test begins after applicationDidFinishLaunching;
// tourHighlight wraps a payload in a message on the tour-highlight channel.
struct NoticeTest : AppFixture {
    NoticeTest() { launch(); }
    void tourHighlight(json payload) { deliver(json{{"channel", "widget-bridge:tour-highlight"}, {"payload", payload}}); }
};

TEST_F(NoticeTest, ErrorIsShownCentredDuringAVoiceCommandAndLowOtherwise) {
    // A message that is not a string and a message with no payload at all must both be dropped
    // without showing anything.
    EXPECT_CALL(panel, showPasteDialogMessage(_, _)).Times(0);
    deliver(json{{"channel", "widget-bridge:error"}, {"payload", {{"message", 42}}}});
    deliverChannel("widget-bridge:error");
    ::testing::Mock::VerifyAndClearExpectations(&panel);

    // With no voice command active, the message is shown with the second argument false.
    EXPECT_CALL(panel, showPasteDialogMessage("Network down", false));
    deliver(json{{"channel", "widget-bridge:error"}, {"payload", {{"message", "Network down"}}}});

    // Once a voice command is active, the same error is shown with true, and only after that are
    // the voice command cleared and the bubble hidden, in exactly that order.
    ON_CALL(*assistant, isVoiceCommandActive()).WillByDefault(Return(true));
    {
        InSequence order;
        EXPECT_CALL(panel, showPasteDialogMessage("Try again", true));
        EXPECT_CALL(*assistant, clearVoiceCommand());
        EXPECT_CALL(*assistant, hideBubble());
    }
    deliver(json{{"channel", "widget-bridge:error"}, {"payload", {{"message", "Try again"}}}});
}

// An error whose requestId matches the pending preview is shown with true and cancels the polish
// while inline polish is active. Otherwise it is shown with false and clears the preview.
TEST_F(NoticeTest, ErrorForThePendingPreviewCancelsInlinePolishOrClearsThePreview) {
    ON_CALL(*assistant, pendingPreviewRequestId()).WillByDefault(Return(std::optional<std::string>("p1")));
    ON_CALL(*assistant, isInlinePolishActive()).WillByDefault(Return(true));
    EXPECT_CALL(panel, showPasteDialogMessage("bad", true));
    EXPECT_CALL(*assistant, cancelInlinePolish());
    deliver(json{{"channel", "widget-bridge:error"}, {"payload", {{"message", "bad"}, {"requestId", "p1"}}}});

    ON_CALL(*assistant, isInlinePolishActive()).WillByDefault(Return(false));
    EXPECT_CALL(panel, showPasteDialogMessage("worse", false));
    EXPECT_CALL(*assistant, clearPendingPreview());
    deliver(json{{"channel", "widget-bridge:error"}, {"payload", {{"message", "worse"}, {"requestId", "p1"}}}});
}

// Times(1) on both calls proves the finish for request "other" does nothing. The matching finish
// has its text trimmed, so "  Rewritten\n" reaches the bubble as "Rewritten".
TEST_F(NoticeTest, ProcessingFinishedActsOnlyOnThePendingPreview) {
    ON_CALL(*assistant, pendingPreviewRequestId()).WillByDefault(Return(std::optional<std::string>("p1")));
    EXPECT_CALL(*assistant, clearPendingPreview()).Times(1);
    EXPECT_CALL(*assistant, keepBubbleOpenWithText("Rewritten")).Times(1);
    deliver(json{{"channel", "widget-bridge:processing-finished"}, {"payload", {{"text", "x"}, {"requestId", "other"}}}});
    deliver(json{{"channel", "widget-bridge:processing-finished"},
                 {"payload", {{"text", "  Rewritten\n"}, {"requestId", "p1"}}}});
}

// While an inline polish is active, string text is first set on the bubble and then committed. A
// non-string text such as 7 cancels the polish instead.
TEST_F(NoticeTest, ProcessingFinishedCommitsOrCancelsAnInlinePolish) {
    ON_CALL(*assistant, pendingPreviewRequestId()).WillByDefault(Return(std::optional<std::string>("p1")));
    ON_CALL(*assistant, isInlinePolishActive()).WillByDefault(Return(true));
    {
        InSequence order;
        EXPECT_CALL(*assistant, setBubbleText("New text"));
        EXPECT_CALL(*assistant, commitInlinePolish());
    }
    deliver(json{{"channel", "widget-bridge:processing-finished"}, {"payload", {{"text", "New text"}, {"requestId", "p1"}}}});
    EXPECT_CALL(*assistant, cancelInlinePolish());
    deliver(json{{"channel", "widget-bridge:processing-finished"}, {"payload", {{"text", 7}, {"requestId", "p1"}}}});
}

// Both expectations stay open in any order: the first highlight has no shortcut and shows "Fn",
// and the last one shows a trimmed "Ctrl+Space".
TEST_F(NoticeTest, TourSpotlightShowsWithItsShortcutAndStaysRetiredAfterARecording) {
    EXPECT_CALL(*tour, show(_, "Fn"));
    EXPECT_CALL(*tour, show(_, "Ctrl+Space"));
    tourHighlight({{"active", true}});
    // The coach flag turns on only when coachSelectionConfirm is true in the payload.
    EXPECT_FALSE(app->selectionToneMenuCoachActive);

    ON_CALL(*tour, isShowing()).WillByDefault(Return(true));
    // A recording snapshot while the tour overlay is showing retires the spotlight.
    deliver(snapshot({{"phase", "recording"}}));
    EXPECT_TRUE(app->tourWidgetSpotlightRetired);
    tourHighlight({{"active", true}, {"shortcut", "Ignored"}}); // retired: nothing shown
    // The ignored highlight left the stored shortcut at its earlier value.
    EXPECT_EQ(app->tourWidgetShortcut, "Fn");

    // Any highlight read as inactive clears the retired flag, so the next active one can show
    // again.
    tourHighlight({{"active", "yes"}}); // not a bool: inactive
    EXPECT_FALSE(app->tourWidgetSpotlightRetired);
    tourHighlight({{"active", true}, {"shortcut", "  Ctrl+Space "}, {"coachSelectionConfirm", true}});
    EXPECT_TRUE(app->selectionToneMenuCoachActive);
}

// The selectionAction text is trimmed and matched without regard to case, so " VOICE " restricts
// to voice. An unknown value like "dance" passes an empty optional, which lifts the restriction.
TEST_F(NoticeTest, TourRestrictsSelectionActions) {
    EXPECT_CALL(*assistant, restrictActions(std::optional<SelectionActionRegion>(SelectionActionRegion::voice)));
    EXPECT_CALL(*assistant, restrictActions(std::optional<SelectionActionRegion>()));
    EXPECT_CALL(*assistant, restrictActions(std::optional<SelectionActionRegion>(SelectionActionRegion::polish)));
    tourHighlight({{"active", true}, {"selectionAction", " VOICE "}});
    tourHighlight({{"active", true}, {"selectionAction", "dance"}});
    tourHighlight({{"active", true}, {"selectionAction", "polish"}});
}

// When the edge peek is tucked, activation brings the panel forward, pins it open and starts the
// reveal. The spotlight is shown only from the reveal's completion.
TEST_F(NoticeTest, TuckedEdgePeekIsRevealedBeforeTheSpotlightAndTuckedAfter) {
    ON_CALL(panel, visibilityMode()).WillByDefault(Return(WidgetVisibilityMode::edgePeek));
    ON_CALL(panel, isEdgePeekTucked()).WillByDefault(Return(true));
    std::function<void()> revealed;
    {
        InSequence order;
        EXPECT_CALL(panel, orderFrontWithoutActivating());
        EXPECT_CALL(panel, setEdgePeekPinnedOpen(true));
        // The completion is stored rather than run, so the test controls when the reveal animation
        // finishes.
        EXPECT_CALL(panel, revealEdgePeek(_)).WillOnce([&](auto completion) { revealed = completion; });
        EXPECT_CALL(*tour, show(_, "Fn"));
    }
    tourHighlight({{"active", true}});
    ASSERT_TRUE(revealed);
    revealed(); // the spotlight appears when the animation completes

    // Now the panel is untucked. Deactivating unpins it and tucks it; the mock runs the tuck
    // completion at once, and the tour is hidden.
    ON_CALL(panel, isEdgePeekTucked()).WillByDefault(Return(false));
    EXPECT_CALL(panel, setEdgePeekPinnedOpen(false));
    EXPECT_CALL(panel, tuckEdgePeek(_)).WillOnce([](auto completion) { completion(); });
    EXPECT_CALL(*tour, hide());
    tourHighlight({{"active", false}});
}

} // namespace
