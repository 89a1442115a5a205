#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quenbry::widget {

// One side of a modifier pair (or Fn), as the tap forms of the primary
// hotkey name it. A deviceBit of 0 means: no side bit, test the flag (Fn).
struct SideModifier {
    std::uint64_t flag = 0;
    std::uint16_t keyCode = 0;
    std::uint64_t deviceBit = 0;
    bool operator==(const SideModifier&) const = default;
};

// Side token ("LeftShift", ..., "Fn") to its key; built once, on first use.
const std::map<std::string, SideModifier, std::less<>>& sideModifierMap();

// What the primary hotkey string asks for, before any monitor exists.
struct SingleTapSpec {
    std::uint64_t modifierFlag = 0;
    std::uint16_t keyCode = 0;
    std::uint64_t deviceBit = 0;
    double maxTapInterval = 0.4;
    bool operator==(const SingleTapSpec&) const = default;
};
struct DoubleTapSpec {
    std::uint64_t modifierFlag = 0;
    std::set<std::uint16_t> keyCodes;
    std::uint64_t deviceBits = 0;
    double maxTapInterval = 0.35;
    bool operator==(const DoubleTapSpec&) const = default;
};
struct ChordSpec {
    std::uint64_t requiredFlags = 0;
    bool operator==(const ChordSpec&) const = default;
};

// The primary hotkey grammar, one form each; the caller tries them in this
// order and the first that gives a spec wins. `hotkey` is already trimmed.
std::optional<SingleTapSpec> primarySingleTapSpec(std::string_view hotkey);
std::optional<DoubleTapSpec> primaryDoubleTapSpec(std::string_view hotkey);
std::optional<ChordSpec> primaryChordSpec(std::string_view hotkey);

// The single key a tap-style primary hotkey taps ("Single+X" and "Double+X"
// give X as written; "DoubleShift" and "DoubleCommand" their left key), or
// nothing for other forms.
std::optional<std::string> tapToken(std::string_view hotkey);

// True when the primary hotkey taps the push-to-talk key itself (an empty
// push-to-talk string counts as "Fn"): one key then serves both.
bool isUnifiedTriggerKey(std::string_view primaryHotkey, std::string_view pushToTalkHotkey);

} // namespace quenbry::widget
