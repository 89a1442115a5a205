/*
 * Maps push-to-talk token strings to PushToTalkKey values through a fixed table. Each row holds a
 * token's key code, modifier flag, optional device bit and short label. parse() and label() share
 * one lookup that trims the text and matches the whole token, case-sensitively. Modifier rows
 * become Modifier keys and the F-key rows become PlainKey.
 */
#include "Input/PushToTalkKey.h"

#include "Shared/TextUtil.h"

#include <array>

namespace quenbry::widget {

namespace {

// One row per accepted token; flag and deviceBit matter only when isModifier is set.
struct Token {
    std::string_view token;
    bool isModifier;
    std::uint16_t keyCode;
    std::uint64_t flag;
    std::optional<std::uint64_t> deviceBit;
    std::string_view label;
};

constexpr std::array<Token, 16> kTokens = {{
    {"Fn", true, 63, modifierflag::function, std::nullopt, "Fn"},
    {"LeftCommand", true, 55, modifierflag::command, 0x8, "L\u2318"},
    {"RightCommand", true, 54, modifierflag::command, 0x10, "R\u2318"},
    {"LeftOption", true, 58, modifierflag::option, 0x20, "L\u2325"},
    {"RightOption", true, 61, modifierflag::option, 0x40, "R\u2325"},
    {"LeftControl", true, 59, modifierflag::control, 0x1, "L\u2303"},
    {"RightControl", true, 62, modifierflag::control, 0x2000, "R\u2303"},
    {"LeftShift", true, 56, modifierflag::shift, 0x2, "L\u21E7"},
    {"RightShift", true, 60, modifierflag::shift, 0x4, "R\u21E7"},
    {"F13", false, 105, 0, std::nullopt, "F13"},
    {"F14", false, 107, 0, std::nullopt, "F14"},
    {"F15", false, 113, 0, std::nullopt, "F15"},
    {"F16", false, 106, 0, std::nullopt, "F16"},
    {"F17", false, 64, 0, std::nullopt, "F17"},
    {"F18", false, 79, 0, std::nullopt, "F18"},
    {"F19", false, 80, 0, std::nullopt, "F19"},
}};

// Linear scan over the table: " RightOption " finds the RightOption row, while "rightoption" or
// "RightOption2" find nothing.
const Token* findToken(std::string_view text) {
    const std::string trimmed = trimWhitespace(text);
    for (const Token& token : kTokens) {
        if (token.token == trimmed) {
            return &token;
        }
    }
    return nullptr;
}

} // namespace

PushToTalkKey PushToTalkKey::modifier(std::uint16_t keyCode, std::uint64_t flag, std::optional<std::uint64_t> deviceBit) {
    // The one flag fills both nsFlag and cgMask, so the two always match.
    return PushToTalkKey(Modifier{keyCode, flag, flag, deviceBit});
}

PushToTalkKey PushToTalkKey::plainKey(std::uint16_t keyCode) { return PushToTalkKey(PlainKey{keyCode}); }

PushToTalkKey PushToTalkKey::fn() { return modifier(63, modifierflag::function, std::nullopt); }

std::optional<PushToTalkKey> PushToTalkKey::parse(std::string_view text) {
    const Token* token = findToken(text);
    if (token == nullptr) {
        return std::nullopt;
    }
    return token->isModifier ? modifier(token->keyCode, token->flag, token->deviceBit) : plainKey(token->keyCode);
}

std::string PushToTalkKey::label(std::string_view text) {
    const Token* token = findToken(text);
    // Unknown or empty text falls back to the Fn label rather than failing.
    return std::string(token != nullptr ? token->label : "Fn");
}

std::uint16_t PushToTalkKey::keyCode() const {
    // Both alternatives have a keyCode member, so the generic visitor works for either.
    return std::visit([](const auto& key) { return key.keyCode; }, value_);
}

} // namespace quenbry::widget
