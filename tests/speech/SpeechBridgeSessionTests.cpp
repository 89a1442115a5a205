// Sessions: start, audio, results, stop, cancel, errors, time-out.
#include "SpeechBridgeTestSupport.h"

#include <cstring>

namespace quenbry::speech::testing {
namespace {

constexpr const char* kReady = R"({"type":"ready"})";
constexpr const char* kCancelled = R"({"type":"cancelled"})";

// The base64 text is inserted without escaping, so it must not contain quotes or backslashes.
std::string appendLine(const std::string& base64) {
    return R"({"type":"append-audio","audioBase64":")" + base64 + "\"}";
}

// Only one task is made, for the first preferred language, with partial results on and the
// dictation hint.
TEST_F(SpeechBridgeTest, StartStreamOpensOneDictationTaskForThePreferredLanguage) {
    speech.script().preferredLanguages = {"en-GB", "fr-FR"};
    auto task = openSession();
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(speech.tasks().size(), 1u);
    EXPECT_EQ(task->locale(), "en-GB");
    EXPECT_TRUE(task->request().reportsPartialResults);
    EXPECT_EQ(task->request().taskHint, platform::SpeechTaskHint::dictation);
    EXPECT_TRUE(bridge->hasOpenSession());
}

// With no preferred languages the current locale is used as it is, underscore included.
TEST_F(SpeechBridgeTest, WithoutPreferredLanguagesTheCurrentLocaleIsUsed) {
    speech.script().preferredLanguages = {};
    speech.script().currentLocale = "en_AU";
    auto task = openSession();
    EXPECT_EQ(task->locale(), "en_AU");
}

// name becomes the test's parameter suffix, and arrange changes the script before the bridge is
// rebuilt.
struct SetupFailure {
    const char* name;
    void (*arrange)(SpeechScript&);
    const char* message;
};

class StartFailureTest : public SpeechBridgeTest, public ::testing::WithParamInterface<SetupFailure> {};

// After a failed start no session exists, so append-audio is ignored and the first stop-stream
// still answers "stopped" with empty text.
TEST_P(StartFailureTest, AnswersTheMatchingErrorAndOpensNothing) {
    GetParam().arrange(speech.script());
    makeBridge(); // the audio format is made at start-up
    command("start-stream");
    EXPECT_EQ(output(), Lines{std::string(R"({"type":"error","message":")") + GetParam().message + "\"}"});
    EXPECT_FALSE(bridge->hasOpenSession());
    EXPECT_TRUE(speech.tasks().empty());
    line(appendLine("AAAAAA=="));
    command("stop-stream"); // no session and no terminal event yet
    EXPECT_EQ(output(), Lines{R"({"type":"stopped","text":""})"});
}

// "pending" keeps the status undetermined even after a request; "unsupportedLocale" fails although
// en-US is listed, because only the first preferred language is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    ::testing::Values(
        SetupFailure{"pending",
                     [](SpeechScript& s) { s.status = 0, s.afterRequest = 0; },
                     "Speech recognition permission is still pending."},
        SetupFailure{"denied", [](SpeechScript& s) { s.status = 1; }, "Speech recognition permission was denied."},
        SetupFailure{"restricted", [](SpeechScript& s) { s.status = 2; },
                     "Speech recognition is restricted on this Mac."},
        SetupFailure{"other", [](SpeechScript& s) { s.status = 42; }, "Speech recognition is unavailable."},
        SetupFailure{"noFormat", [](SpeechScript& s) { s.formatAvailable = false; },
                     "Apple Speech audio format could not be created."},
        SetupFailure{"unsupportedLocale", [](SpeechScript& s) { s.preferredLanguages = {"fr-FR", "en-US"}; },
                     "Apple Speech is unavailable for the current locale."}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Frames are four-byte floats, so ten bytes give two frames; the buffer is built at 16000 Hz in
// float32.
TEST_F(SpeechBridgeTest, AppendAudioCopiesWholeFramesOfTheDecodedChunk) {
    auto task = openSession();
    // 10 bytes: the floats 1.0 and -0.5, then 2 bytes that are dropped.
    // 0000803F 000000BF 0102
    line(appendLine("AACAPwAAAL8BAg=="));
    EXPECT_TRUE(output().empty());
    ASSERT_EQ(task->request().buffers.size(), 1u);
    const platform::PcmBuffer& buffer = *task->request().buffers[0];
    EXPECT_EQ(buffer.frameLength(), 2u);
    EXPECT_EQ(buffer.floatChannelData()[0], 1.0f);
    EXPECT_EQ(buffer.floatChannelData()[1], -0.5f);
    EXPECT_EQ(buffer.format().sampleRate, 16000.0);
    EXPECT_EQ(buffer.format().commonFormat, platform::PcmCommonFormat::float32);
}

// Decoding is strict: padding is required and must be at the end and not excessive, whitespace and
// the URL alphabet are refused, and bits under the padding must be zero; a chunk with no whole
// frame is dropped too.
TEST_F(SpeechBridgeTest, BadChunksAreDroppedSilently) {
    auto task = openSession();
    const std::string cases[] = {
        R"({"type":"append-audio"})",
        R"({"type":"append-audio","audioBase64":null})",
        appendLine(""),            // no bytes
        appendLine("AAA="),        // 2 bytes: under one frame
        appendLine("AAAAAA"),      // unpadded
        appendLine("AAAA AAA="),   // whitespace
        appendLine("AAAA-AA="),    // URL alphabet
        appendLine("AAAAAB=="),    // bits under the padding
        appendLine("AAAAA==="),    // too much padding
        appendLine("AA==AAAA"),    // padding inside
    };
    for (const auto& bad : cases) {
        line(bad);
    }
    EXPECT_TRUE(output().empty());
    EXPECT_EQ(task->request().appendedBuffers, 0u);
    // When the recogniser cannot supply buffers, even a well-formed chunk is dropped without an
    // answer.
    speech.script().buffersAvailable = false;
    line(appendLine("AAAAAA=="));
    EXPECT_EQ(task->request().appendedBuffers, 0u);
    EXPECT_TRUE(output().empty());
}

// Audio sent before any session is not kept for the session opened later.
TEST_F(SpeechBridgeTest, AppendAudioBeforeReadyIsIgnored) {
    line(appendLine("AAAAAA=="));
    EXPECT_TRUE(output().empty());
    auto task = openSession();
    EXPECT_EQ(task->request().appendedBuffers, 0u);
}

// chunkFrameCount is bytes divided by four, rounded down; zero frames or more than 0xFFFFFFFF give
// nullopt, e.g. 4 * 0xFFFFFFFF + 3 bytes give 0xFFFFFFFF frames with three bytes left over.
TEST(SpeechChunkFrames, FrameCountIsBytesOverFourAndMustFitThirtyTwoBits) {
    EXPECT_EQ(chunkFrameCount(0), std::nullopt);
    EXPECT_EQ(chunkFrameCount(3), std::nullopt);
    EXPECT_EQ(chunkFrameCount(4), 1u);
    EXPECT_EQ(chunkFrameCount(10), 2u);
    EXPECT_EQ(chunkFrameCount(4ull * 0xFFFFFFFFull + 3), 0xFFFFFFFFu);
    EXPECT_EQ(chunkFrameCount(4ull * 0x100000000ull), std::nullopt);
}

// Partials are trimmed of surrounding whitespace and newlines; the final result sends "update"
// then "stopped" with its text and closes and cancels the task, so later stop and cancel answer
// nothing.
TEST_F(SpeechBridgeTest, PartialResultsThenFinalEndTheSession) {
    auto task = openSession();
    task->deliverPartial(" hello ");
    task->deliverPartial("hello world\n");
    task->deliverFinal("hello world.");
    EXPECT_EQ(output(), (Lines{R"({"type":"update","final":"","interim":"hello","combined":"hello"})",
                               R"({"type":"update","final":"","interim":"hello world","combined":"hello world"})",
                               R"({"type":"update","final":"hello world.","interim":"","combined":"hello world."})",
                               R"({"type":"stopped","text":"hello world."})"}));
    EXPECT_FALSE(bridge->hasOpenSession());
    EXPECT_TRUE(task->isCancelled());
    command("cancel-stream");
    command("stop-stream");
    EXPECT_TRUE(output().empty());
}

// deriveInterim removes the final text from the front of the combined text, ignoring extra
// whitespace, and returns the trimmed rest, or the whole combined text when it does not begin with
// the final text.
TEST(SpeechInterim, IsTheHypothesisBeyondTheFinalText) {
    struct Case {
        const char* final;
        const char* combined;
        const char* interim;
    } cases[] = {
        {"", "hello world", "hello world"},
        {"hello", "hello world", "world"},
        {"  hello \n", "hello   world ", "world"},
        {"hello", "goodbye world", "goodbye world"},
        {"hello", "hello", ""},
        {"caf\x65", "cafe\xCC\x81 noir", "cafe\xCC\x81 noir"}, // the final "e" is not the combined "é"
        {"\xF0\x9F\x91\x8B", "\xF0\x9F\x91\x8B there", "there"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(deriveInterim(c.final, c.combined), c.interim) << c.final << " | " << c.combined;
    }
}

// openSession checks the output is just "ready", so replacing a session sends no "cancelled" for
// the old one.
TEST_F(SpeechBridgeTest, StartWhileListeningReplacesTheSessionSilently) {
    auto first = openSession();
    auto second = openSession();
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(second->isCancelled());
    EXPECT_NE(first, second);
}

// Results and errors of a replaced task are ignored, and after cancel-stream so are later results
// of the current one.
TEST_F(SpeechBridgeTest, LateResultsOfAClosedSessionAreIgnored) {
    auto first = openSession();
    auto second = openSession();
    first->deliverFinal("old words");
    first->deliverError("old failure");
    EXPECT_TRUE(output().empty());
    second->deliverPartial("new");
    EXPECT_EQ(output(), Lines{R"({"type":"update","final":"","interim":"new","combined":"new"})"});
    command("cancel-stream");
    EXPECT_EQ(output(), Lines{kCancelled});
    second->deliverFinal("too late");
    EXPECT_TRUE(output().empty());
}

// Both held completions answer "ready" and each makes a task; the second replaces the first, which
// is cancelled.
TEST_F(SpeechBridgeTest, TwoStartsAnsweredTogetherLeaveOneOpenTask) {
    speech.script().delivery = SpeechScript::AuthorizationDelivery::held;
    command("start-stream");
    command("start-stream");
    speech.completePendingAuthorizations();
    loop.runUntilIdle();
    EXPECT_EQ(output(), (Lines{kReady, kReady}));
    ASSERT_EQ(speech.tasks().size(), 2u);
    EXPECT_TRUE(speech.tasks()[0]->isCancelled());
    EXPECT_FALSE(speech.tasks()[1]->isCancelled());
}

// stop-stream ends the audio once and waits 1.5 seconds: 1.49 seconds sends nothing, 1.51 sends
// "stopped" with the final text, which is empty because only a partial arrived.
TEST_F(SpeechBridgeTest, StopWithoutFinalResultStopsWithTheFinalTextAfterTheTimeout) {
    auto task = openSession();
    task->deliverPartial("half a sentence");
    output();
    command("stop-stream");
    EXPECT_EQ(task->request().endAudioCalls, 1);
    clock.advance(runtime::Seconds(1.49));
    EXPECT_TRUE(output().empty());
    clock.advance(runtime::Seconds(0.02));
    EXPECT_EQ(output(), Lines{R"({"type":"stopped","text":""})"});
    EXPECT_FALSE(bridge->hasOpenSession());
    // Once stopped, the session is closed and the timer does not fire again.
    clock.advance(runtime::Seconds(5));
    EXPECT_TRUE(output().empty());
}

// A final result inside the wait sends "update" and "stopped" once; the timer's later expiry adds
// nothing.
TEST_F(SpeechBridgeTest, FinalResultBeforeTheTimeoutStopsOnce) {
    auto task = openSession();
    command("stop-stream");
    clock.advance(runtime::Seconds(0.5));
    task->deliverFinal("on time");
    clock.advance(runtime::Seconds(2));
    EXPECT_EQ(output(), (Lines{R"({"type":"update","final":"on time","interim":"","combined":"on time"})",
                               R"({"type":"stopped","text":"on time"})"}));
}

// Cancelling while stop waits sends "cancelled", and the expired timer adds no "stopped".
TEST_F(SpeechBridgeTest, CancelDuringStopSendsCancelledAndNoStopped) {
    openSession();
    command("stop-stream");
    clock.advance(runtime::Seconds(1));
    command("cancel-stream");
    clock.advance(runtime::Seconds(2));
    EXPECT_EQ(output(), Lines{kCancelled});
}

// Without a session only the first terminal command answers; a flag then silences stop and cancel
// until a new session clears it.
TEST_F(SpeechBridgeTest, TerminalEventsWithoutASessionFollowTheFlag) {
    command("stop-stream");
    command("stop-stream");
    command("cancel-stream");
    EXPECT_EQ(output(), Lines{R"({"type":"stopped","text":""})"});
    openSession();
    command("cancel-stream");
    command("cancel-stream");
    command("stop-stream");
    EXPECT_EQ(output(), Lines{kCancelled});
}

// An error delivered with a result sends the update and then the error, closes and cancels the
// session, and sends no terminal event.
TEST_F(SpeechBridgeTest, RecognizerErrorClosesTheSessionWithoutATerminalEvent) {
    auto task = openSession();
    task->deliverFinal("first part"); // ends the session: "update", "stopped"
    output();
    task = openSession();
    task->deliverPartial("some words");
    task->deliver(platform::SpeechRecognitionResult{"some words more", false},
                  platform::SpeechRecognitionError{"The operation couldn\xE2\x80\x99t be completed."});
    EXPECT_EQ(output(),
              (Lines{R"({"type":"update","final":"","interim":"some words","combined":"some words"})",
                     R"({"type":"update","final":"","interim":"some words more","combined":"some words more"})",
                     "{\"type\":\"error\",\"message\":\"The operation couldn\xE2\x80\x99t be completed.\"}"}));
    EXPECT_FALSE(bridge->hasOpenSession());
    EXPECT_TRUE(task->isCancelled());
    command("stop-stream"); // the flag is still clear: the session's final text ("")
    EXPECT_EQ(output(), Lines{R"({"type":"stopped","text":""})"});
}

// The final result in the same call ends and cancels the session first, so the error that comes
// with it is not reported.
TEST_F(SpeechBridgeTest, ErrorAfterCancelOfTheSameCallIsNotReported) {
    auto task = openSession();
    task->deliver(platform::SpeechRecognitionResult{"all", true}, platform::SpeechRecognitionError{"late"});
    EXPECT_EQ(output(), (Lines{R"({"type":"update","final":"all","interim":"","combined":"all"})",
                               R"({"type":"stopped","text":"all"})"}));
}

// End of input does not exit at once; the exit and the "cancelled" for the open session happen
// when the main loop runs.
TEST_F(SpeechBridgeTest, EndOfInputWhileListeningCancelsAndExitsWithZero) {
    auto task = openSession();
    bridge->receiveEndOfInput();
    EXPECT_EQ(exitStatus, std::nullopt);
    loop.runUntilIdle();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(output(), Lines{kCancelled});
    EXPECT_TRUE(task->isCancelled());
}

// A pending stop timer, a held authorisation and a live task all outlive the bridge; none of them
// may write output or open a task once it is destroyed.
TEST_F(SpeechBridgeTest, ABridgeThatIsGoneIgnoresItsPendingWork) {
    auto task = openSession();
    command("stop-stream");
    speech.script().delivery = SpeechScript::AuthorizationDelivery::held;
    command("start-stream");
    bridge.reset();
    speech.completePendingAuthorizations();
    loop.runUntilIdle();
    clock.advance(runtime::Seconds(2));
    task->deliverFinal("nobody listens");
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(speech.tasks().size(), 1u);
}

} // namespace
} // namespace quenbry::speech::testing
