/*
 * Tests a line splitter that buffers fed bytes, passes each complete non-empty LF-terminated line
 * to one callback and reports lines longer than its byte cap to another. Partial lines wait across
 * feeds, and an overlong line is reported once and its bytes dropped up to the next LF.
 */
#include "quenbry/runtime/LineSplitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quenbry::runtime::LineSplitter;

namespace {

// Keeps every emitted line and counts overflow reports, so one splitter can be fed in several
// steps and checked at the end.
struct Collector {
    std::vector<std::string> lines;
    int overflows = 0;
    void feed(LineSplitter& s, std::string_view bytes) {
        s.feed(bytes, [&](std::string_view l) { lines.emplace_back(l); }, [&] { ++overflows; });
    }
};

TEST(LineSplitter, SplitsOnLfSkipsEmptyLinesAndKeepsPartialLines) {
    LineSplitter splitter(1024);
    Collector c;
    c.feed(splitter, "one\ntwo\n\n\nthr");
    EXPECT_EQ(c.lines, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(splitter.pendingBytes(), 3u);
    c.feed(splitter, "ee\r\n");
    EXPECT_EQ(c.lines.back(), "three\r"); // CR is JSON whitespace, left to the decoder
    EXPECT_EQ(splitter.pendingBytes(), 0u);
}

TEST(LineSplitter, ByteByByteFeedingGivesTheSameLines) {
    LineSplitter splitter(1024);
    Collector c;
    for (char ch : std::string("{\"a\":1}\n{\"b\":2}\n")) {
        c.feed(splitter, std::string_view(&ch, 1));
    }
    EXPECT_EQ(c.lines, (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}"}));
}

TEST(LineSplitter, OverlongLineIsReportedOnceAndDiscardedUpToItsLf) {
    LineSplitter splitter(8);
    Collector c;
    // With a cap of 8, "0123456" (7 bytes) is still held; adding "789abc" takes the line past 8,
    // which gives the single overflow and starts discarding, so later bytes up to the LF are
    // dropped without being buffered.
    c.feed(splitter, "ok\n0123456");
    c.feed(splitter, "789abc");
    c.feed(splitter, "defghij");
    EXPECT_EQ(c.overflows, 1);
    EXPECT_TRUE(splitter.isDiscarding());
    EXPECT_EQ(splitter.pendingBytes(), 0u) << "a discarded line is not held in memory";
    c.feed(splitter, "klm\nnext\n");
    EXPECT_EQ(c.lines, (std::vector<std::string>{"ok", "next"}));
    EXPECT_FALSE(splitter.isDiscarding());
    c.feed(splitter, "0123456789\n");
    EXPECT_EQ(c.overflows, 2);
}

TEST(LineSplitter, LineAtExactlyTheCapIsKept) {
    LineSplitter splitter(8);
    Collector c;
    c.feed(splitter, "12345678");
    c.feed(splitter, "\n");
    EXPECT_EQ(c.overflows, 0);
    EXPECT_EQ(c.lines, (std::vector<std::string>{"12345678"}));
}

} // namespace
