// Framing, decoding, permission commands and unknown commands.
#include "SpeechBridgeTestSupport.h"

#include <sstream>
#include <thread>

namespace quenbry::speech::testing {
namespace {

// Blank lines, including ones made only of whitespace bytes outside ASCII, produce no output, and
// a command framed by spaces, tabs, a trailing multibyte character and CR is still decoded.
TEST_F(SpeechBridgeTest, BlankLinesProduceNothingAndWhitespaceAroundObjectsIsAccepted) {
    for (const char* blank : {"", "   ", "\t\r", "\xC2\xA0\xE3\x80\x80"}) {
        line(blank);
    }
    EXPECT_TRUE(output().empty());
    line(" \t{\"type\":\"check-permission\"}\xE2\x80\xA8 \r");
    EXPECT_EQ(output(), Lines{R"({"type":"permission-status","message":"granted"})"});
}

// Each case fails differently: not an object, a missing, non-string or wrongly cased type, a
// wrongly typed audio field, or text after the object.
TEST_F(SpeechBridgeTest, UndecodableLinesAnswerErrorAndReadingGoesOn) {
    const char* cases[] = {
        "{}",
        "not json",
        "[1,2]",
        "\"check-permission\"",
        R"({"type":5})",
        R"({"type":null})",
        R"({"Type":"check-permission"})",
        R"({"type":"append-audio","audioBase64":17})",
        R"({"type":"check-permission"} trailing)",
    };
    // output() drains after each line, so every bad line must yield exactly one error, and the
    // next line is still read.
    for (const char* bad : cases) {
        SCOPED_TRACE(bad);
        line(bad);
        EXPECT_EQ(output(), Lines{R"({"type":"error","message":"Invalid Apple Speech command payload."})"});
    }
    // Unknown extra fields, however nested, do not stop a command from being decoded.
    line(R"({"type":"check-permission","extra":[1,{"x":null}]})");
    EXPECT_EQ(output(), Lines{R"({"type":"permission-status","message":"granted"})"});
}

// Both lines nest far deeper than any real command; the decoder must reject them and answer one
// error each instead of exhausting the stack.
TEST_F(SpeechBridgeTest, DeeplyNestedInputIsRejectedWithoutCrashing) {
    line(std::string(200000, '['));
    line("{\"type\":" + std::string(100000, '[') + std::string(100000, ']') + "}");
    EXPECT_EQ(output(), (Lines{R"({"type":"error","message":"Invalid Apple Speech command payload."})",
                               R"({"type":"error","message":"Invalid Apple Speech command payload."})"}));
}

// The type is echoed verbatim, keeping spaces, case, non-ASCII text and the tab (escaped again as
// \t in the JSON output), and an empty type still gets the message.
TEST_F(SpeechBridgeTest, UnknownCommandEchoesTheTypeExactly) {
    line(R"({"type":" Start-Stream "})");
    line(R"({"type":"d\u00e9marrer\ttab"})");
    line(R"({"type":""})");
    EXPECT_EQ(output(), (Lines{R"({"type":"error","message":"Unknown Apple Speech command:  Start-Stream "})",
                               "{\"type\":\"error\",\"message\":\"Unknown Apple Speech command: d\xC3\xA9marrer\\ttab\"}",
                               R"({"type":"error","message":"Unknown Apple Speech command: "})"}));
}

// The invalid byte becomes the UTF-8 replacement character before decoding, so the command reads
// as an unknown type and nothing is written to err.
TEST_F(SpeechBridgeTest, InvalidUtf8IsRepairedBeforeDecoding) {
    line("{\"type\":\"x\xFFy\"}");
    EXPECT_EQ(output(), Lines{"{\"type\":\"error\",\"message\":\"Unknown Apple Speech command: x\xEF\xBF\xBDy\"}"});
    EXPECT_TRUE(err.str().empty());
}

struct PermissionCase {
    int status;
    const char* message;
};

class PermissionStatusTest : public SpeechBridgeTest, public ::testing::WithParamInterface<PermissionCase> {};

// check-permission only reports the status; it must not trigger an authorisation request.
TEST_P(PermissionStatusTest, CheckPermissionReportsTheStateWithoutAsking) {
    speech.script().status = GetParam().status;
    command("check-permission");
    EXPECT_EQ(output(), Lines{std::string(R"({"type":"permission-status","message":")") + GetParam().message + "\"}"});
    EXPECT_EQ(speech.authorizationRequests(), 0);
}

// Statuses 0 to 3 have names; any other value, negative ones included, reports "unknown".
INSTANTIATE_TEST_SUITE_P(States, PermissionStatusTest,
                         ::testing::Values(PermissionCase{0, "not-determined"}, PermissionCase{1, "denied"},
                                           PermissionCase{2, "restricted"}, PermissionCase{3, "granted"},
                                           PermissionCase{4, "unknown"}, PermissionCase{-1, "unknown"}));

// With held delivery the request's completion waits until completePendingAuthorizations, so no
// answer exists before that; the later check shows the answered status is kept.
TEST_F(SpeechBridgeTest, RequestPermissionAnswersWhenTheCompletionRuns) {
    speech.script().status = platform::kSpeechAuthorizationNotDetermined;
    speech.script().afterRequest = platform::kSpeechAuthorizationDenied;
    speech.script().delivery = SpeechScript::AuthorizationDelivery::held;
    command("request-permission");
    EXPECT_TRUE(output().empty());
    speech.completePendingAuthorizations();
    loop.runUntilIdle();
    EXPECT_EQ(output(), Lines{R"({"type":"permission-status","message":"denied"})"});
    command("check-permission");
    EXPECT_EQ(output(), Lines{R"({"type":"permission-status","message":"denied"})"});
}

// The completion runs on another thread and is posted to the main loop; joining that thread
// guarantees the post exists before runUntilIdle delivers "ready".
TEST_F(SpeechBridgeTest, CompletionFromAnotherThreadIsHandledOnTheMainLoop) {
    speech.script().delivery = SpeechScript::AuthorizationDelivery::otherThread;
    command("start-stream"); // the answer may or may not be posted yet
    speech.joinAuthorizationThreads();
    loop.runUntilIdle();
    EXPECT_EQ(output(), Lines{R"({"type":"ready"})"});
    EXPECT_TRUE(bridge->hasOpenSession());
}

// A partial result with an invalid byte cannot be encoded, so nothing reaches out and err gets one
// newline-terminated line; the next event is unaffected.
TEST_F(SpeechBridgeTest, EncodingFailureWritesOnlyTheErrorLine) {
    auto task = openSession();
    task->deliverPartial("bad \xFF byte");
    EXPECT_TRUE(output().empty());
    // rfind with position 0 tests that err starts with the prefix.
    EXPECT_EQ(err.str().rfind("[macos-speech] failed to encode event: ", 0), 0u) << err.str();
    EXPECT_EQ(err.str().back(), '\n');
    task->deliverPartial("fine");
    EXPECT_EQ(output(), Lines{R"({"type":"update","final":"","interim":"fine","combined":"fine"})"});
}

TEST_F(SpeechBridgeTest, ReaderHandlesLinesInOrderAndExitsAtEndOfInput) {
    // The last line has no newline; CR LF endings are trimmed.
    std::istringstream in("{\"type\":\"check-permission\"}\r\n\n   \nnope\n{\"type\":\"stop-stream\"}");
    // The reader gets only a weak pointer so that it does not keep the bridge alive; valid
    // commands are posted to the main loop and end of input ends the program with status 0.
    std::thread reader([weak = std::weak_ptr<SpeechBridge>(bridge), &in] { SpeechBridge::runReader(weak, in); });
    reader.join();
    loop.runUntilIdle();
    EXPECT_EQ(exitStatus, 0);
    // The reader answers bad lines itself, before the main loop runs.
    EXPECT_EQ(output(), (Lines{R"({"type":"error","message":"Invalid Apple Speech command payload."})",
                               R"({"type":"permission-status","message":"granted"})",
                               R"({"type":"stopped","text":""})"}));
}

// A final result already sent "update" and "stopped", so end of input after it adds no "cancelled"
// and still exits with 0.
TEST_F(SpeechBridgeTest, EndOfInputAfterATerminalEventSendsNothingMore) {
    auto task = openSession();
    task->deliverFinal("done");
    EXPECT_EQ(output().size(), 2u);
    bridge->receiveEndOfInput();
    loop.runUntilIdle();
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(output().empty());
}

} // namespace
} // namespace quenbry::speech::testing
