/*
 * Checks the parsing behind hotkeys: push-to-talk key tokens and their labels, the side-modifier
 * table, and the three primary hotkey grammars together with the tap-token and unified-trigger
 * queries built on them. Table-driven cases pair each input string with its expected value and
 * print the string when a check fails.
 */
#include "Input/HotkeySpecs.h"
#include "Input/PushToTalkKey.h"

#include <gtest/gtest.h>

using namespace quenbry::widget;

namespace {

// An empty key means the text must not parse; the label is checked either way.
struct TokenCase {
    const char* text;
    std::optional<PushToTalkKey> key;
    const char* label;
};

// modifier takes a key code, a modifier flag and a side bit. Parsing is exact and case-sensitive
// but trims surrounding whitespace. Anything unparsed, including "", an unknown F-key and a
// combination, is labelled "Fn".
TEST(PushToTalkKeyTest, ParsesEveryTokenAndLabelsIt) {
    const auto mod = PushToTalkKey::modifier;
    const auto plain = PushToTalkKey::plainKey;
    const std::vector<TokenCase> cases = {
        {"Fn", mod(63, 0x800000, std::nullopt), "Fn"},
        {"LeftCommand", mod(55, 0x100000, 0x8), "L\u2318"},
        {"RightCommand", mod(54, 0x100000, 0x10), "R\u2318"},
        {"LeftOption", mod(58, 0x80000, 0x20), "L\u2325"},
        {"RightOption", mod(61, 0x80000, 0x40), "R\u2325"},
        {" RightOption\n", mod(61, 0x80000, 0x40), "R\u2325"},
        {"LeftControl", mod(59, 0x40000, 0x1), "L\u2303"},
        {"RightControl", mod(62, 0x40000, 0x2000), "R\u2303"},
        {"LeftShift", mod(56, 0x20000, 0x2), "L\u21E7"},
        {"RightShift", mod(60, 0x20000, 0x4), "R\u21E7"},
        {"F13", plain(105), "F13"},
        {"F14", plain(107), "F14"},
        {"F15", plain(113), "F15"},
        {"F16", plain(106), "F16"},
        {"F17", plain(64), "F17"},
        {"F18", plain(79), "F18"},
        {"F19", plain(80), "F19"},
        {"rightoption", std::nullopt, "Fn"},
        {"", std::nullopt, "Fn"},
        {"F20", std::nullopt, "Fn"},
        {"Fn+LeftShift", std::nullopt, "Fn"},
    };
    for (const TokenCase& c : cases) {
        EXPECT_EQ(PushToTalkKey::parse(c.text), c.key) << '"' << c.text << '"';
        EXPECT_EQ(PushToTalkKey::label(c.text), c.label) << '"' << c.text << '"';
    }
}

// Fn's absent side bit compares unequal to a side bit of 0. A plain key with Fn's code 63 is still
// not Fn.
TEST(PushToTalkKeyTest, AnAbsentDeviceBitDiffersFromEveryPresentOne) {
    EXPECT_EQ(PushToTalkKey::fn(), PushToTalkKey::modifier(63, 0x800000, std::nullopt));
    EXPECT_NE(PushToTalkKey::fn(), PushToTalkKey::modifier(63, 0x800000, 0));
    EXPECT_NE(PushToTalkKey::plainKey(63), PushToTalkKey::fn());
    EXPECT_EQ(PushToTalkKey::fn().keyCode(), 63);
    EXPECT_TRUE(PushToTalkKey::fn().isModifier());
    EXPECT_FALSE(PushToTalkKey::plainKey(105).isModifier());
}

// Each table entry must agree with parsing its own token. value_or(0) maps Fn's absent side bit
// onto the table's 0, which means only Fn's flag is tested. F-keys are not modifiers, so they stay
// out of the table.
TEST(SideModifierMapTest, HoldsTheNineModifierTokensWithFnTestingTheFlag) {
    const auto& map = sideModifierMap();
    EXPECT_EQ(map.size(), 9u);
    EXPECT_EQ(map.at("Fn"), (SideModifier{0x800000, 63, 0}));
    EXPECT_EQ(map.at("RightControl"), (SideModifier{0x40000, 62, 0x2000}));
    for (const auto& [token, key] : map) {
        const auto parsed = PushToTalkKey::parse(token);
        ASSERT_TRUE(parsed && parsed->asModifier()) << token;
        EXPECT_EQ(parsed->asModifier()->keyCode, key.keyCode) << token;
        EXPECT_EQ(parsed->asModifier()->nsFlag, key.flag) << token;
        EXPECT_EQ(parsed->asModifier()->deviceBit.value_or(0), key.deviceBit) << token;
    }
    EXPECT_FALSE(map.contains("F13"));
}

// Which monitor a primary hotkey string builds, trying the forms in order.
enum class Form { none, single, doubleTap, chord };
// The expected form plus the spec of that form; only a spec that is set gets compared.
struct GrammarCase {
    const char* hotkey;
    Form form;
    std::optional<SingleTapSpec> single;
    std::optional<DoubleTapSpec> doubleTap;
    std::optional<ChordSpec> chord;
};

// Single tap is tried first, then double tap, then chord, so the first grammar that accepts the
// string wins.
Form formOf(std::string_view hotkey) {
    if (primarySingleTapSpec(hotkey)) return Form::single;
    if (primaryDoubleTapSpec(hotkey)) return Form::doubleTap;
    if (primaryChordSpec(hotkey)) return Form::chord;
    return Form::none;
}

// Tap forms need exact, case-sensitive modifier tokens and carry 0.4 s or 0.35 s limits.
// DoubleShift watches both Shift codes, 56 and 60, with side bits 0x2 | 0x4 = 0x6. Chord names are
// case-insensitive, accept aliases and are trimmed. Command 0x100000 | Shift 0x20000 gives
// 0x120000. ctrl+Alt+meta sums to 0x1C0000, so meta is Command, and CommandOrControl+Option gives
// 0x180000. "++" is accepted, but a blank part, a repeated modifier, a lone modifier or a
// non-modifier key rejects the string.
TEST(PrimaryHotkeyGrammarTest, EachStringBuildsTheFirstFormThatMatches) {
    const std::vector<GrammarCase> cases = {
        {"Single+LeftShift", Form::single, SingleTapSpec{0x20000, 56, 0x2, 0.4}, {}, {}},
        {"Single+RightCommand", Form::single, SingleTapSpec{0x100000, 54, 0x10, 0.4}, {}, {}},
        {"Single+Fn", Form::single, SingleTapSpec{0x800000, 63, 0, 0.4}, {}, {}},
        {"Single+leftshift", Form::none, {}, {}, {}},
        {"Single+K", Form::none, {}, {}, {}},
        {"single+LeftShift", Form::none, {}, {}, {}},
        {"DoubleShift", Form::doubleTap, {}, DoubleTapSpec{0x20000, {56, 60}, 0x6, 0.35}, {}},
        {"DoubleCommand", Form::doubleTap, {}, DoubleTapSpec{0x100000, {54, 55}, 0x18, 0.35}, {}},
        {"Double+Fn", Form::doubleTap, {}, DoubleTapSpec{0x800000, {63}, 0, 0.35}, {}},
        {"Double+RightOption", Form::doubleTap, {}, DoubleTapSpec{0x80000, {61}, 0x40, 0.35}, {}},
        {"doubleshift", Form::none, {}, {}, {}},
        {"Double+F13", Form::none, {}, {}, {}},
        {"Command+Shift", Form::chord, {}, {}, ChordSpec{0x120000}},
        {"shift + CMD", Form::chord, {}, {}, ChordSpec{0x120000}},
        {"Command++Shift", Form::chord, {}, {}, ChordSpec{0x120000}},
        {"ctrl+Alt+meta", Form::chord, {}, {}, ChordSpec{0x1C0000}},
        {"CommandOrControl+Option", Form::chord, {}, {}, ChordSpec{0x180000}},
        {"\tControl\t+Shift", Form::chord, {}, {}, ChordSpec{0x60000}},
        {"Cmd+Command", Form::none, {}, {}, {}},
        {"Shift", Form::none, {}, {}, {}},
        {"CommandOrControl+Shift+Space", Form::none, {}, {}, {}},
        {"Option+Space", Form::none, {}, {}, {}},
        {"Command+ +Shift", Form::none, {}, {}, {}},
        {"", Form::none, {}, {}, {}},
    };
    for (const GrammarCase& c : cases) {
        EXPECT_EQ(formOf(c.hotkey), c.form) << '"' << c.hotkey << '"';
        if (c.single) {
            EXPECT_EQ(primarySingleTapSpec(c.hotkey), c.single) << c.hotkey;
        }
        if (c.doubleTap) {
            EXPECT_EQ(primaryDoubleTapSpec(c.hotkey), c.doubleTap) << c.hotkey;
        }
        if (c.chord) {
            EXPECT_EQ(primaryChordSpec(c.hotkey), c.chord) << c.hotkey;
        }
    }
}

// The token is returned without checking that it names a key, so "Single+K" gives "K" and
// "Single+" gives "". The Double shorthand forms name their left key. Chords and lower-case forms
// give none.
TEST(PrimaryHotkeyGrammarTest, TapTokenIsTheTappedKeyAsWritten) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"DoubleShift", "LeftShift"},   {" DoubleCommand\n", "LeftCommand"}, {"Single+K", "K"},
        {"Double+Fn", "Fn"},            {"Single+", ""},                      {"Command+Shift", std::nullopt},
        {"doubleshift", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [hotkey, token] : cases) {
        EXPECT_EQ(tapToken(hotkey), token) << '"' << hotkey << '"';
    }
}

// Unified means the primary's tap token equals the push-to-talk key, with an empty key standing
// for Fn. DoubleShift therefore pairs only with LeftShift, and "fn" is not "Fn".
TEST(PrimaryHotkeyGrammarTest, UnifiedTriggerWhenThePrimaryTapsThePushToTalkKey) {
    struct Case {
        const char* primary;
        const char* pushToTalk;
        bool unified;
    };
    const std::vector<Case> cases = {
        {"Double+RightCommand", "RightCommand", true},
        {"Single+Fn", "", true},
        {"Double+Fn", "Fn", true},
        {"DoubleShift", "LeftShift", true},
        {"DoubleShift", "RightShift", false},
        {"Single+Fn", "LeftShift", false},
        {"Single+fn", "", false},
        {"Command+Shift", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isUnifiedTriggerKey(c.primary, c.pushToTalk), c.unified) << c.primary << " / " << c.pushToTalk;
    }
}

} // namespace
