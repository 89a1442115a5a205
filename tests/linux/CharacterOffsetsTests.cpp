// Character offsets (AT-SPI) against UTF-16 offsets (the product), across
// characters outside the Basic Multilingual Plane and broken surrogates.
#include "CharacterOffsets.h"

#include <gtest/gtest.h>

namespace quenbry::platform::linuxos {
namespace {

// "a😀b" then an unpaired high surrogate, then "c": units a,D83D,DE00,b,D83D,c.
const std::u16string kText = u"a\U0001F600b" + std::u16string(1, char16_t(0xD83D)) + u"c";

TEST(CharacterOffsets, CharacterToUtf16) {
    struct Case {
        std::int64_t characters;
        std::int64_t units;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 5}, Case{5, 6}, Case{99, 6}}) {
        EXPECT_EQ(utf16OffsetOfCharacter(kText, c.characters), c.units) << c.characters;
    }
}

TEST(CharacterOffsets, Utf16ToCharacter) {
    struct Case {
        std::int64_t units;
        std::optional<std::int64_t> characters;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, std::nullopt} /* inside the emoji */, Case{3, 2}, Case{4, 3},
                          Case{5, 4} /* after the lone surrogate */, Case{6, 5}, Case{7, std::nullopt}, Case{-1, std::nullopt}}) {
        EXPECT_EQ(characterOffsetOfUtf16(kText, c.units), c.characters) << c.units;
    }
}

} // namespace
} // namespace quenbry::platform::linuxos
