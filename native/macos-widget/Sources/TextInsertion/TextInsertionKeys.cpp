// Synthetic keyboard input: Command shortcuts and typing.
#include "TextInsertionCore.h"

#include "quenbry/text/Utf16.h"

namespace quenbry::textinsertion {

namespace {

constexpr std::size_t kTypingChunkUnits = 20;
constexpr std::uint32_t kTypingChunkDelayUs = 3000;
// Left and right Shift, left and right Option, left and right Control.
constexpr std::uint16_t kModifierKeyCodes[] = {56, 60, 58, 61, 59, 62};

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

platform::InputEvent keyEvent(platform::InputEventType type, std::uint16_t keyCode, std::uint64_t flags) {
    platform::InputEvent event;
    event.type = type;
    event.keyCode = keyCode;
    event.flags = flags;
    return event;
}

} // namespace

void TextInsertionCore::post(platform::InputEvent event) {
    if (services_.keyboard != nullptr) {
        services_.keyboard->post(event);
    }
}

void TextInsertionCore::clearModifierKeys() {
    // Modifiers the user still holds would turn Command+V into another
    // shortcut; the Command keys themselves are left alone.
    for (std::uint16_t keyCode : kModifierKeyCodes) {
        post(keyEvent(platform::InputEventType::keyUp, keyCode, 0));
    }
}

void TextInsertionCore::postCommandShortcut(ShortcutKey key) {
    if (services_.keyboard == nullptr) {
        return;
    }
    clearModifierKeys();
    const auto code = static_cast<std::uint16_t>(key);
    post(keyEvent(platform::InputEventType::keyDown, code, platform::eventflags::kCommand));
    post(keyEvent(platform::InputEventType::keyUp, code, platform::eventflags::kCommand));
}

std::vector<std::size_t> TextInsertionCore::typingChunks(std::u16string_view units) {
    // A chunk that ended between the halves of a surrogate pair would post
    // two unpaired halves, and the receiver would show two replacement
    // characters instead of the character: such a chunk ends one unit early.
    std::vector<std::size_t> chunks;
    for (std::size_t offset = 0; offset < units.size();) {
        std::size_t length = std::min(kTypingChunkUnits, units.size() - offset);
        if (length > 1 && offset + length < units.size() && isHighSurrogate(units[offset + length - 1])) {
            --length;
        }
        chunks.push_back(length);
        offset += length;
    }
    return chunks;
}

bool TextInsertionCore::typeText(const std::string& text) {
    const std::u16string units = text::utf16::fromUtf8(text);
    if (units.empty()) {
        return true;
    }
    if (services_.keyboard == nullptr) {
        return false;
    }
    std::size_t offset = 0;
    for (std::size_t length : typingChunks(units)) {
        const std::string chunk = text::utf16::toUtf8(std::u16string_view(units).substr(offset, length));
        platform::InputEvent down = keyEvent(platform::InputEventType::keyDown, 0, 0);
        down.characters = chunk;
        down.charactersIgnoringModifiers = chunk;
        platform::InputEvent up = down;
        up.type = platform::InputEventType::keyUp;
        post(down);
        post(up);
        offset += length;
        sleepMicroseconds(kTypingChunkDelayUs);
    }
    return true;
}

} // namespace quenbry::textinsertion
