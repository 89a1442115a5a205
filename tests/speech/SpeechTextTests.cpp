// Base64, Unicode trimming and repair, event encoding.
#include "Base64.h"
#include "SpeechMessages.h"
#include "UnicodeText.h"

#include <gtest/gtest.h>

namespace quenbry::speech {
namespace {

// Each case decodes to the exact bytes. "+/8=" covers the last two alphabet characters, giving
// 0xFB and 0xFF.
TEST(SpeechBase64, DecodesCanonicalPaddedText) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"", {}},
        {"Zg==", {'f'}},
        {"Zm8=", {'f', 'o'}},
        {"Zm9v", {'f', 'o', 'o'}},
        {"Zm9vYmFy", {'f', 'o', 'o', 'b', 'a', 'r'}},
        {"+/8=", {0xFB, 0xFF}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.text;
    }
}

// Rejected inputs include missing or excess padding and data after padding. They also include
// "Zh==" and "Zm9=", whose unused trailing bits are nonzero. Whitespace, the URL-safe alphabet, a
// non-ASCII byte and padding in the middle are rejected too.
TEST(SpeechBase64, RejectsAnythingElse) {
    for (const char* bad : {"Zg", "Zm8", "Zg=", "Zg===", "====", "Z===", "Zh==", "Zm9=", "Zg==Zg==", "Zm 9v",
                            "Zm9v\n", "-_8=", "Zm9\x80", "Zm=v"}) {
        EXPECT_EQ(decodeBase64(bad), std::nullopt) << bad;
    }
}

// Besides ASCII whitespace, no-break space, em space, ideographic space and next line (C2 85) are
// trimmed. A zero width space and an invalid byte such as FF are kept as text.
TEST(SpeechUnicodeText, TrimsUnicodeWhitespaceAndLineBreaks) {
    EXPECT_EQ(trimWhitespaceAndNewlines(" \t\r\n\v\f a b \n"), "a b");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xC2\xA0\xE2\x80\x83x\xE3\x80\x80\xC2\x85"), "x");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx"); // zero width space is not whitespace
    EXPECT_EQ(trimWhitespaceAndNewlines("  "), "");
    EXPECT_EQ(trimWhitespaceAndNewlines("\xFF "), "\xFF");
    EXPECT_EQ(trimWhitespaceAndNewlines("caf\xC3\xA9 "), "caf\xC3\xA9");
}

// Each ill-formed byte becomes U+FFFD (EF BF BD). A surrogate gives three replacements and an
// overlong slash gives two, while a truncated lead byte gives one.
TEST(SpeechUnicodeText, RepairsIllFormedUtf8) {
    EXPECT_EQ(repairUtf8("plain \xC3\xA9 \xF0\x9F\x98\x80"), "plain \xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(repairUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(repairUtf8("\xC3"), "\xEF\xBF\xBD");
    EXPECT_EQ(repairUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"); // a surrogate
    EXPECT_EQ(repairUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");                 // overlong
}

// Keys come in a fixed order: type, final, interim, combined, text, message. Unset members are
// left out, but an empty string is still written. Quotes and newlines are escaped, and invalid
// UTF-8 throws rather than being written.
TEST(SpeechMessages, EncodesPresentKeysInTableOrder) {
    OutgoingEvent all{"update", "f", "i", "c", "t", "m"};
    EXPECT_EQ(encodeEvent(all), R"({"type":"update","final":"f","interim":"i","combined":"c","text":"t","message":"m"})");
    OutgoingEvent some{"stopped"};
    some.text = "";
    EXPECT_EQ(encodeEvent(some), R"({"type":"stopped","text":""})");
    OutgoingEvent quoted{"error"};
    quoted.message = "say \"hi\"\n";
    EXPECT_EQ(encodeEvent(quoted), R"({"type":"error","message":"say \"hi\"\n"})");
    OutgoingEvent broken{"error"};
    broken.message = "\xFF";
    EXPECT_THROW(encodeEvent(broken), std::exception);
}

// Unknown members are ignored, and a null audioBase64 reads as absent rather than as an empty
// string.
TEST(SpeechMessages, DecodesCommands) {
    auto plain = decodeCommand(R"({"type":"append-audio","audioBase64":"AAAA","other":1})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->type, "append-audio");
    EXPECT_EQ(plain->audioBase64, "AAAA");
    auto nullAudio = decodeCommand(R"({"type":"stop-stream","audioBase64":null})");
    ASSERT_TRUE(nullAudio);
    EXPECT_EQ(nullAudio->audioBase64, std::nullopt);
}

} // namespace
} // namespace quenbry::speech
