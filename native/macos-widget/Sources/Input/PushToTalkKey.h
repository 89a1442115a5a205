#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quenbry::widget {

// Modifier flag values, the same in the toolkit's flags and the event flags.
namespace modifierflag {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t function = 0x800000;
inline constexpr std::uint64_t deviceIndependentMask = 0xFFFF0000;
// Every side bit of the modifier pairs: a second modifier being held.
inline constexpr std::uint64_t sideModifierMask = 0x207F;
} // namespace modifierflag

// The key a push-to-talk string names: a modifier (one side of a pair when
// it has a device bit) or a plain key with key-down and key-up events.
class PushToTalkKey {
public:
    struct Modifier {
        std::uint16_t keyCode = 0;
        std::uint64_t nsFlag = 0;
        std::uint64_t cgMask = 0; // same value as nsFlag
        std::optional<std::uint64_t> deviceBit;
        bool operator==(const Modifier&) const = default;
    };
    struct PlainKey {
        std::uint16_t keyCode = 0;
        bool operator==(const PlainKey&) const = default;
    };

    static PushToTalkKey modifier(std::uint16_t keyCode, std::uint64_t flag, std::optional<std::uint64_t> deviceBit);
    static PushToTalkKey plainKey(std::uint16_t keyCode);
    // Fn: key code 63, the function flag, no device bit.
    static PushToTalkKey fn();

    // The trimmed text must be one token exactly ("Fn", "LeftCommand", ...,
    // "F13" to "F19"); anything else gives nothing.
    static std::optional<PushToTalkKey> parse(std::string_view text);
    // Short label of the trimmed token ("R⌥"); "Fn" for an empty or unknown one.
    static std::string label(std::string_view text);

    bool isModifier() const { return std::holds_alternative<Modifier>(value_); }
    const Modifier* asModifier() const { return std::get_if<Modifier>(&value_); }
    std::uint16_t keyCode() const;

    bool operator==(const PushToTalkKey&) const = default;

private:
    explicit PushToTalkKey(std::variant<Modifier, PlainKey> value) : value_(value) {}
    std::variant<Modifier, PlainKey> value_;
};

} // namespace quenbry::widget
