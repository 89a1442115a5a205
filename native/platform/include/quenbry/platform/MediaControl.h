#pragma once

#include <cstdint>

namespace quenbry::platform {

// The system's media commands, with their numbers.
enum class MediaCommand : int { play = 0, pause = 1 };

// A system-defined event as the window server takes it (media keys are
// event type 14, subtype 8).
struct SystemDefinedEvent {
    int type = 14;
    int subtype = 8;
    std::uint64_t modifierFlags = 0;
    std::int64_t data1 = 0;
    std::int64_t data2 = -1;
};

// Media commands to whichever player the system considers current, and the
// hardware media keys. Called on the main thread.
class MediaControl {
public:
    virtual ~MediaControl() = default;

    // Whether the command sender exists on this system.
    virtual bool canSendCommands() const = 0;
    // Sends a command; false when the system refused it (or there is no sender).
    virtual bool sendCommand(MediaCommand command) = 0;
    // Posts the event to the system's input stream, as a key press would arrive.
    virtual void postSystemDefinedEvent(const SystemDefinedEvent& event) = 0;
};

// The media key's number (NX_KEYTYPE_PLAY) and the key-state values carried
// in data1: key type in bits 16 and up, 0x0A (down) or 0x0B (up) in bits 8-15.
inline constexpr int kMediaKeyPlay = 16;
inline constexpr int kMediaKeyStateDown = 0x0A;
inline constexpr int kMediaKeyStateUp = 0x0B;
inline constexpr int mediaKeyType(std::int64_t data1) { return static_cast<int>((data1 >> 16) & 0xFFFF); }
inline constexpr int mediaKeyState(std::int64_t data1) { return static_cast<int>((data1 >> 8) & 0xFF); }

} // namespace quenbry::platform
