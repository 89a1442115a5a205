/*
 * Parses primary-hotkey strings into tap and chord specs. Single- and double-tap forms look up the
 * text after their prefix in a fixed table of side modifiers. Chord forms split on '+' and map
 * each lower-cased word to a modifier flag. `tapToken` and `isUnifiedTriggerKey` work out which
 * single key a tap form uses, so that it can be compared with the push-to-talk key.
 */
#include "Input/HotkeySpecs.h"

#include "Input/PushToTalkKey.h"
#include "Shared/TextUtil.h"

#include <vector>

namespace quenbry::widget {

namespace {

constexpr std::string_view kSinglePrefix = "Single+";
constexpr std::string_view kDoublePrefix = "Double+";

// An exact, case-sensitive lookup; the transparent comparator lets a string_view be searched
// without building a string.
const SideModifier* sideModifier(std::string_view token) {
    const auto& map = sideModifierMap();
    const auto it = map.find(token);
    return it != map.end() ? &it->second : nullptr;
}

std::optional<std::uint64_t> chordWordFlag(const std::string& word) {
    // Several aliases share one flag: "ctrl" and "control", "alt" and "option", and "cmd", "meta"
    // and "commandorcontrol" all give the command flag.
    static const std::map<std::string, std::uint64_t, std::less<>> kWords = {
        {"shift", modifierflag::shift},     {"control", modifierflag::control},
        {"ctrl", modifierflag::control},    {"alt", modifierflag::option},
        {"option", modifierflag::option},   {"command", modifierflag::command},
        {"cmd", modifierflag::command},     {"meta", modifierflag::command},
        {"commandorcontrol", modifierflag::command},
    };
    const auto it = kWords.find(word);
    return it != kWords.end() ? std::optional(it->second) : std::nullopt;
}

// Trims spaces and tabs only (not line breaks) at both ends.
std::string_view trimSpacesAndTabs(std::string_view text) {
    // A text made only of blanks gives an empty view.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

const std::map<std::string, SideModifier, std::less<>>& sideModifierMap() {
    // Allocated once and never deleted, so the reference stays valid even during static
    // destruction.
    static const auto* map = new std::map<std::string, SideModifier, std::less<>>{
        {"Fn", {modifierflag::function, 63, 0}},
        {"LeftCommand", {modifierflag::command, 55, 0x8}},
        {"RightCommand", {modifierflag::command, 54, 0x10}},
        {"LeftOption", {modifierflag::option, 58, 0x20}},
        {"RightOption", {modifierflag::option, 61, 0x40}},
        {"LeftControl", {modifierflag::control, 59, 0x1}},
        {"RightControl", {modifierflag::control, 62, 0x2000}},
        {"LeftShift", {modifierflag::shift, 56, 0x2}},
        {"RightShift", {modifierflag::shift, 60, 0x4}},
    };
    return *map;
}

std::optional<SingleTapSpec> primarySingleTapSpec(std::string_view hotkey) {
    if (!hotkey.starts_with(kSinglePrefix)) {
        return std::nullopt;
    }
    // The suffix must match a table key exactly, so "Single+leftshift" and "Single+ LeftShift"
    // both give nullopt.
    const SideModifier* key = sideModifier(hotkey.substr(kSinglePrefix.size()));
    if (key == nullptr) {
        return std::nullopt;
    }
    return SingleTapSpec{key->flag, key->keyCode, key->deviceBit};
}

std::optional<DoubleTapSpec> primaryDoubleTapSpec(std::string_view hotkey) {
    if (hotkey == "DoubleShift") {
        // Uses both shift entries from the map: key codes 56 and 60, and device bits 0x2|0x4 =
        // 0x6. The DoubleCommand form below combines 54 and 55 with 0x8|0x10 = 0x18 in the same
        // way.
        return DoubleTapSpec{modifierflag::shift, {56, 60}, 0x6};
    }
    if (hotkey == "DoubleCommand") {
        return DoubleTapSpec{modifierflag::command, {54, 55}, 0x18};
    }
    if (!hotkey.starts_with(kDoublePrefix)) {
        return std::nullopt;
    }
    const SideModifier* key = sideModifier(hotkey.substr(kDoublePrefix.size()));
    if (key == nullptr) {
        return std::nullopt;
    }
    return DoubleTapSpec{key->flag, {key->keyCode}, key->deviceBit};
}

std::optional<ChordSpec> primaryChordSpec(std::string_view hotkey) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Using `<=` lets a final piece after the last '+' be read. For "Ctrl + Shift", the pieces are
    // "ctrl" and "shift".
    while (start <= hotkey.size()) {
        const std::size_t plus = hotkey.find('+', start);
        const std::size_t end = plus == std::string_view::npos ? hotkey.size() : plus;
        // "Shift+" and "+Shift" keep only one piece and so fail the size check. A piece of just
        // spaces survives here, trims to "", and then fails the word lookup.
        if (end > start) { // empty pieces are dropped before trimming
            pieces.push_back(toLowerAscii(trimSpacesAndTabs(hotkey.substr(start, end - start))));
        }
        if (plus == std::string_view::npos) {
            break;
        }
        start = plus + 1;
    }
    if (pieces.size() < 2) {
        return std::nullopt;
    }
    std::uint64_t flags = 0;
    std::set<std::uint64_t> distinct;
    for (const std::string& piece : pieces) {
        const auto flag = chordWordFlag(piece);
        if (!flag) {
            return std::nullopt;
        }
        flags |= *flag;
        distinct.insert(*flag);
    }
    // The words must name at least two different modifiers. "cmd+meta" sets only the command flag
    // and is rejected.
    if (distinct.size() < 2) {
        return std::nullopt;
    }
    return ChordSpec{flags};
}

std::optional<std::string> tapToken(std::string_view hotkey) {
    // This function trims its input itself, unlike the spec functions above.
    const std::string text = trimWhitespace(hotkey);
    if (text == "DoubleShift") {
        return "LeftShift";
    }
    if (text == "DoubleCommand") {
        return "LeftCommand";
    }
    for (std::string_view prefix : {kSinglePrefix, kDoublePrefix}) {
        if (std::string_view(text).starts_with(prefix)) {
            // Returns the suffix as written, without checking it against the table, so
            // "Single+Foo" gives "Foo".
            return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

bool isUnifiedTriggerKey(std::string_view primaryHotkey, std::string_view pushToTalkHotkey) {
    const auto token = tapToken(primaryHotkey);
    if (!token) {
        return false;
    }
    // For example, primary "Double+Fn" with an empty push-to-talk string gives true, while
    // "Double+LeftShift" with push-to-talk "Fn" gives false.
    return *token == (pushToTalkHotkey.empty() ? std::string_view("Fn") : pushToTalkHotkey);
}

} // namespace quenbry::widget
