#pragma once

#include <cstdint>
#include <optional>

namespace quenbry::platform::common {

// Keysyms as X11 and xkbcommon number them (Xlib's KeySym is unsigned long).
using Keysym = unsigned long;

// Virtual key code given to keys that have no place in the product's key
// numbering (characters bound to spare keycodes, media keys).
constexpr std::uint16_t kUnknownKeyCode = 0xFFFF;

// The keysym a virtual key code names on a US layout (unshifted), or none.
std::optional<Keysym> keysymForKeyCode(std::uint16_t keyCode);
// The virtual key code of a keysym (letters in either case), or kUnknownKeyCode.
std::uint16_t keyCodeForKeysym(Keysym keysym);

// A modifier key's flags: its device-independent flag and its device-side
// bit. Command is the Super key. Zero for other keys.
std::uint64_t modifierFlagsForKeysym(Keysym keysym);
bool isCapsLock(Keysym keysym);

// The keysym that types a code point: Latin-1 keysyms for Latin-1, Return
// and Tab for line feed and tab, Unicode keysyms for everything else.
Keysym keysymForCodePoint(char32_t codePoint);

} // namespace quenbry::platform::common
