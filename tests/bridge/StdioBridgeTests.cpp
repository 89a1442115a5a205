/*
 * Drives StdioBridge over in-memory pipes: the fixture builds it on a MainLoop with a ManualClock,
 * gives it the read end of the input pipe and the write end of the output pipe, and captures its
 * log lines. Decoded input lines reach a RecordingDelegate on the main loop; end of input calls
 * bridgeDidDisconnect, which quits the loop, so a test can write bytes, run the loop and then
 * inspect every delivered message and log line. Output tests call send and flush, then read lines
 * from the output pipe. The last test checks that a destroyed delegate or bridge causes no
 * delivery.
 */
#include "Bridge/StdioBridge.h"

#include "TestSupport.h"

#include "quenbry/runtime/MainLoop.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

using namespace quenbry;
using namespace quenbry::widget;

namespace {

// Keeps received messages in arrival order and counts disconnects; quitting the loop on disconnect
// is what makes loop.run() return in these tests.
class RecordingDelegate : public StdioBridgeDelegate {
public:
    // The loop is held by reference, so the delegate must not outlive it.
    explicit RecordingDelegate(runtime::MainLoop& loop) : loop_(loop) {}
    void bridgeDidReceive(StdioBridge&, const BridgeMessage& message) override { messages.push_back(message); }
    void bridgeDidDisconnect(StdioBridge&) override {
        ++disconnects;
        loop_.quit();
    }
    std::vector<BridgeMessage> messages;
    int disconnects = 0;

private:
    runtime::MainLoop& loop_;
};

struct BridgeFixture : ::testing::Test {
    runtime::ManualClock clock;
    runtime::MainLoop loop{clock};
    test::Pipe input;
    test::Pipe output;
    test::LogCapture logs;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>(loop);
    // Declared after the loop, pipes and logs it uses, so it is built after them and destroyed
    // before them.
    std::shared_ptr<StdioBridge> bridge = StdioBridge::create(loop, logs.fn(), {input.read, output.write});

    void SetUp() override {
        // The delegate is set before start, so the first line read already has a receiver.
        bridge->setDelegate(delegate);
        bridge->start();
    }
    // Closes the host's end and runs the main loop until the end of input
    // has been delivered: every earlier line has been handled by then.
    void finishInput() {
        input.closeWrite();
        loop.run();
    }
    std::vector<std::string> channels() const {
        std::vector<std::string> out;
        for (const auto& m : delegate->messages) out.push_back(m.channel);
        return out;
    }
};

TEST_F(BridgeFixture, DeliversLinesInOrderAcrossWritesAndSkipsEmptyLines) {
    // The blank line yields no message, the third message is split across two writes and rejoined,
    // and its \r\n ending is accepted.
    input.writeAll("{\"channel\":\"widget-bridge:a\"}\n{\"channel\":\"widget-bridge:b\",\"payload\":{\"n\":7}}\n\n");
    input.writeAll("{\"channel\":\"widget-bri");
    input.writeAll("dge:c\"}\r\n");
    finishInput();
    EXPECT_EQ(channels(), (std::vector<std::string>{"widget-bridge:a", "widget-bridge:b", "widget-bridge:c"}));
    EXPECT_EQ(*intField(*delegate->messages[1].payload, "n"), 7);
    EXPECT_EQ(delegate->disconnects, 1);
    // Only the start line is logged: empty lines are skipped without an invalid JSON entry.
    EXPECT_EQ(logs.lines(), (std::vector<std::string>{"[StdioBridge] bridge started"}));
}

TEST_F(BridgeFixture, InvalidLinesAreLoggedAndDroppedAndLaterLinesStillArrive) {
    // 500 characters, of which the log keeps only the first 200.
    const std::string longLine = "x" + std::string(499, 'y');
    // Five invalid lines: an empty object, no channel, the long non-JSON line, bytes that are not
    // valid UTF-8 (logged as <binary>), and an array payload.
    input.writeAll("{}\n{\"payload\":{}}\n" + longLine + "\n\xff\xfe{\n{\"channel\":\"c\",\"payload\":[1]}\n");
    input.writeAll("{\"channel\":\"widget-bridge:ok\"}\n");
    finishInput();
    EXPECT_EQ(channels(), (std::vector<std::string>{"widget-bridge:ok"}));
    const auto lines = logs.lines();
    // Six entries: the start line plus one per invalid line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1], "[StdioBridge] invalid JSON: {}");
    EXPECT_EQ(lines[2], "[StdioBridge] invalid JSON: {\"payload\":{}}");
    EXPECT_EQ(lines[3], "[StdioBridge] invalid JSON: " + longLine.substr(0, 200));
    EXPECT_EQ(lines[4], "[StdioBridge] invalid JSON: <binary>");
    EXPECT_EQ(lines[5], "[StdioBridge] invalid JSON: {\"channel\":\"c\",\"payload\":[1]}");
}

TEST_F(BridgeFixture, LoggedPrefixCountsCharactersNotBytes) {
    std::string accented;
    // 250 two-byte characters make 500 bytes; a 200-character prefix is 400 bytes, which a
    // byte-based cut at 200 would halve.
    for (int i = 0; i < 250; ++i) accented += "\xC3\xA9"; // é
    input.writeAll(accented + "\n");
    finishInput();
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "\xC3\xA9";
    EXPECT_TRUE(logs.contains("[StdioBridge] invalid JSON: " + expected));
}

TEST_F(BridgeFixture, UnterminatedLastLineIsDiscardedAtEndOfInput) {
    // The tail has no newline, so end of input discards it rather than delivering it.
    input.writeAll("{\"channel\":\"widget-bridge:a\"}\n{\"channel\":\"widget-bridge:tail\"}");
    finishInput();
    EXPECT_EQ(channels(), (std::vector<std::string>{"widget-bridge:a"}));
    EXPECT_EQ(delegate->disconnects, 1);
}

TEST_F(BridgeFixture, OverlongLineIsDiscardedWithOneLogLineAndTheConnectionStaysUp) {
    // Seventeen 1 MiB blocks are 17825792 bytes, over the 16777216-byte limit; the writer runs on
    // its own thread while loop.run() drains the input at the same time.
    std::thread writer([&] {
        const std::string block(1 << 20, 'a');
        for (int i = 0; i < 17; ++i) input.writeAll(block);
        input.writeAll("\n{\"channel\":\"widget-bridge:after\"}\n");
        input.closeWrite();
    });
    loop.run();
    writer.join();
    EXPECT_EQ(channels(), (std::vector<std::string>{"widget-bridge:after"}));
    EXPECT_EQ(logs.count("[StdioBridge] input line exceeds 16777216 bytes"), 1u);
    EXPECT_EQ(logs.count("[StdioBridge] invalid JSON"), 0u);
}

TEST_F(BridgeFixture, RandomBytesNeverStopTheBridge) {
    // A fixed seed keeps the noise the same on every run; the noise contains newlines, so it forms
    // many junk lines, and only the last delivered message is checked.
    std::mt19937 rng(1234);
    std::string noise(1 << 20, '\0');
    for (char& c : noise) c = static_cast<char>(rng());
    input.writeAll(noise);
    input.writeAll("\n{\"channel\":\"widget-bridge:still-here\"}\n");
    finishInput();
    ASSERT_FALSE(delegate->messages.empty());
    EXPECT_EQ(delegate->messages.back().channel, "widget-bridge:still-here");
}

TEST_F(BridgeFixture, SendWritesCompactLinesInOrderAndNothingAfterStop) {
    // The newline inside the paste text is written as the JSON escape \n, so each message stays
    // one line; an empty appName and a nullopt platform are both left out, and keys come out
    // sorted.
    bridge->send({"widget-bridge:request-state", std::nullopt});
    bridge->sendPasteText("hello\nworld", "r1");
    bridge->sendResolveToneForPackage("pkg", std::string(""), std::string("mac"));
    bridge->sendResolveToneForPackage("pkg", std::string("Notes"), std::nullopt);
    bridge->flush();
    bridge->stop();
    // Sent after stop, so nothing appears in the output.
    bridge->send({"widget-bridge:after-stop", std::nullopt});
    bridge->flush();
    EXPECT_EQ(output.readAvailableLines(),
              (std::vector<std::string>{
                  R"({"channel":"widget-bridge:request-state"})",
                  R"({"channel":"widget-bridge:paste-text","payload":{"requestId":"r1","text":"hello\nworld"}})",
                  R"({"channel":"widget-bridge:apply-tone","payload":{"packageId":"pkg","platform":"mac"}})",
                  R"({"channel":"widget-bridge:apply-tone","payload":{"appName":"Notes","packageId":"pkg"}})",
              }));
    EXPECT_TRUE(logs.contains("[StdioBridge] bridge stopped"));
}

TEST_F(BridgeFixture, UnencodableMessageIsLoggedAndDropped) {
    // The invalid UTF-8 text cannot be encoded, so this message is logged once and dropped and the
    // next send still goes out.
    bridge->send({"widget-bridge:bad", Payload{{"text", "\xff"}}});
    bridge->send({"widget-bridge:good", std::nullopt});
    bridge->flush();
    EXPECT_EQ(output.readAvailableLines(), (std::vector<std::string>{R"({"channel":"widget-bridge:good"})"}));
    EXPECT_EQ(logs.count("[StdioBridge] encode error: "), 1u);
}

TEST_F(BridgeFixture, StartTwiceStartsOnce) {
    bridge->start();
    EXPECT_EQ(logs.count("[StdioBridge] bridge started"), 1u);
}

TEST(StdioBridgeLifetime, MessagesForAGoneDelegateOrBridgeAreDroppedSafely) {
    runtime::ManualClock clock;
    runtime::MainLoop loop(clock);
    test::Pipe input, output;
    test::LogCapture logs;
    auto bridge = StdioBridge::create(loop, logs.fn(), {input.read, output.write});
    {
        // This delegate is destroyed at the end of the block while the bridge still exists, so the
        // line read later has no live receiver.
        auto delegate = std::make_shared<RecordingDelegate>(loop);
        bridge->setDelegate(delegate);
    }
    bridge->start();
    input.writeAll("{\"channel\":\"widget-bridge:a\"}\n");
    // Delivered to the main loop, where the gone delegate is skipped.
    ASSERT_TRUE(loop.waitForPosted(runtime::Seconds(30)));
    // The reader holds the bridge only weakly while it waits for input, so
    // dropping the last reference destroys the bridge and ends the reader.
    // (The reader may still hold it for the rest of the line it is handling;
    // it lets go right after.)
    std::weak_ptr<StdioBridge> watch = bridge;
    bridge.reset();
    input.writeAll("{\"channel\":\"widget-bridge:b\"}\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls with a 30-second deadline because the reader thread lets go of the bridge
    // asynchronously.
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(watch.expired());
    // Runs any work the reader posted before the bridge was destroyed.
    loop.runUntilIdle();
}

} // namespace
