#include "quenbry/runtime/ConnectionReader.h"
#include "quenbry/runtime/ManualClock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace quenbry::runtime {
namespace {

// A pipe stands for a display connection: bytes written are its input,
// closing the writing end hangs it up.
class ConnectionReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pipe(fds), 0); }
    void TearDown() override {
        reader.reset();
        close(fds[0]);
        if (fds[1] >= 0) {
            close(fds[1]);
        }
    }

    // Runs posted reads until `count` have run, waiting a few seconds at most.
    bool readsReach(int count) {
        for (int i = 0; i < 100 && reads < count; ++i) {
            loop.waitForPosted(Seconds(0.05));
        }
        return reads == count;
    }

    void start() {
        reader = ConnectionReader::start(loop, fds[0], [this] {
            EXPECT_TRUE(loop.isMainThread());
            char buffer[64];
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
            } else {
                ++endsSeen;
            }
            ++reads;
        });
        ASSERT_NE(reader, nullptr);
    }

    ManualClock clock;
    MainLoop loop{clock};
    int fds[2] = {-1, -1};
    std::unique_ptr<ConnectionReader> reader;
    std::string received;
    int reads = 0;
    int endsSeen = 0;
};

TEST_F(ConnectionReaderTest, InputIsReadOnTheMainLoopOneReadAtATime) {
    start();
    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    ASSERT_TRUE(readsReach(1));
    EXPECT_EQ(received, "ab");
    ASSERT_EQ(write(fds[1], "c", 1), 1);
    ASSERT_TRUE(readsReach(2));
    EXPECT_EQ(received, "abc");
}

TEST_F(ConnectionReaderTest, AHangUpGetsOneLastReadAndEndsTheThread) {
    start();
    close(fds[1]);
    fds[1] = -1;
    ASSERT_TRUE(readsReach(1));
    EXPECT_EQ(endsSeen, 1);
    // The thread has ended: no further read comes, however long the loop waits.
    loop.waitForPosted(Seconds(0.1));
    EXPECT_EQ(reads, 1);
}

TEST_F(ConnectionReaderTest, AReadPostedBeforeTheReaderGoesNeverRuns) {
    start();
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    // Wait until the read is posted without running it: then stop the reader.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!loop.nextDue() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(loop.nextDue()) << "the read was never posted";
    reader.reset();
    loop.runUntilIdle();
    EXPECT_EQ(reads, 0);
}

} // namespace
} // namespace quenbry::runtime
