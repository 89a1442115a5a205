// The X11 keyboard against a private Xvfb and a real X client (the key
// recorder), both started by the test and stopped by pid.
#include "X11World.h"
#include "quenbry/platform/linux/X11Keyboard.h"
#include "quenbry/text/Utf8.h"

#include <cstdio>
#include <unistd.h>

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quenbry::platform::linuxos {
namespace {

using test::readCharacters;

// Text mixing the layout's characters with ones it has no key for (accents,
// CJK, Cyrillic, emoji beyond the BMP), the same for a given seed.
std::string mixedText(std::size_t length, unsigned seed) {
    static const std::vector<std::string> extra = {"é", "ü", "ß", "ñ", "ç", "ø", "Å", "€", "ł", "Œ", "日", "本", "語",
                                                   "中", "한", "국", "Ω", "π", "Ж", "ж", "😀", "🎉", "🚀", "𝄞"};
    std::string text;
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < length; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned pick = (state >> 8) % 100;
        if (pick < 30) {
            text += extra[(state >> 16) % extra.size()];
        } else {
            text += static_cast<char>(0x20 + (state >> 16) % 95);
        }
    }
    return text;
}

std::vector<std::string> codePointLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::utf8::decode(text, offset);
        char line[16];
        std::snprintf(line, sizeof line, "U+%04X", static_cast<unsigned>(decoded.codePoint));
        lines.emplace_back(line);
        offset += decoded.length;
    }
    return lines;
}

class X11KeyboardTest : public test::X11World {
protected:
    std::unique_ptr<X11Keyboard> open() {
        std::string error;
        auto keyboard = X11Keyboard::open(loop, xvfb.name(), error);
        EXPECT_NE(keyboard, nullptr) << error;
        return keyboard;
    }

    void waitUntilPosted(X11Keyboard& keyboard) {
        bool posted = false;
        keyboard.whenPosted([&] { posted = true; });
        ASSERT_TRUE(runUntil([&] { return posted; }));
    }
};

TEST_F(X11KeyboardTest, TypesAThousandMixedCharactersIntoARealClientWithNothingLostOrReordered) {
    auto recorder = startRecorder();
    ASSERT_NE(recorder, nullptr);
    auto keyboard = open();
    ASSERT_NE(keyboard, nullptr);
    for (unsigned run = 0; run < 20; ++run) {
        const std::string text = mixedText(1000, run);
        keyboard->type(text);
        waitUntilPosted(*keyboard);
        const auto expected = codePointLines(text);
        const auto received = readCharacters(*recorder, expected.size());
        ASSERT_EQ(received, expected) << "run " << run << ": " << received.size() << " of " << expected.size() << " received";
    }
}

TEST_F(X11KeyboardTest, GivesTheSpareKeycodesBackOnceTypingStops) {
    auto recorder = startRecorder();
    ASSERT_NE(recorder, nullptr);
    auto keyboard = open();
    ASSERT_NE(keyboard, nullptr);
    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    const auto boundKeycodes = [d] {
        int min = 0;
        int max = 0;
        XDisplayKeycodes(d, &min, &max);
        int width = 0;
        KeySym* syms = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &width);
        int count = 0;
        for (int i = 0; i < (max - min + 1) * width; ++i) {
            count += syms[i] == (0x01000000 | 0x65E5) || syms[i] == (0x01000000 | 0x1F600) ? 1 : 0;
        }
        XFree(syms);
        return count;
    };
    keyboard->type("日😀");
    waitUntilPosted(*keyboard);
    EXPECT_GT(boundKeycodes(), 0);
    EXPECT_EQ(readCharacters(*recorder, 2), (std::vector<std::string>{"U+65E5", "U+1F600"}));
    EXPECT_TRUE(runUntil([&] { return boundKeycodes() == 0; }, runtime::Seconds(3)));
    XCloseDisplay(d);
}

TEST_F(X11KeyboardTest, CommandShortcutsArriveWithControlHeld) {
    auto recorder = startRecorder();
    ASSERT_NE(recorder, nullptr);
    auto keyboard = open();
    ASSERT_NE(keyboard, nullptr);
    InputEvent down;
    down.type = InputEventType::keyDown;
    down.keyCode = 9; // "v"
    down.flags = eventflags::kCommand;
    InputEvent up = down;
    up.type = InputEventType::keyUp;
    keyboard->post(down);
    keyboard->post(up);
    keyboard->type("v");
    waitUntilPosted(*keyboard);
    // Control-V is the control character 0x16; the plain "v" after it shows
    // that Control was released.
    EXPECT_EQ(readCharacters(*recorder, 2), (std::vector<std::string>{"U+0016", "U+0076"}));
    EXPECT_EQ(keyboard->modifierFlags(), 0u);
}

TEST_F(X11KeyboardTest, GlobalMonitorsSeeEveryKeyAndKnowWhichOnesThisProcessPosted) {
    auto keyboard = open();
    ASSERT_NE(keyboard, nullptr);
    std::vector<InputEvent> seen;
    keyboard->addGlobalMonitor(eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::flagsChanged),
                               [&](const InputEvent& e) { seen.push_back(e); });
    const auto removed = keyboard->addGlobalMonitor(eventMaskBit(InputEventType::keyDown), [&](const InputEvent&) {
        ADD_FAILURE() << "a removed monitor was called";
    });
    keyboard->removeMonitor(removed);

    // Another client's keys: Shift down, "a" (an "A" with Shift), Shift up.
    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    const auto shift = XKeysymToKeycode(d, XK_Shift_L);
    const auto a = XKeysymToKeycode(d, XK_a);
    XTestFakeKeyEvent(d, shift, True, CurrentTime);
    XTestFakeKeyEvent(d, a, True, CurrentTime);
    XTestFakeKeyEvent(d, a, False, CurrentTime);
    XTestFakeKeyEvent(d, shift, False, CurrentTime);
    XSync(d, False);
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 3; }));
    keyboard->type("b");
    ASSERT_TRUE(runUntil([&] { return seen.size() >= 4; }));
    XCloseDisplay(d);

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].type, InputEventType::flagsChanged);
    EXPECT_EQ(seen[0].keyCode, 56);
    EXPECT_EQ(seen[0].flags, eventflags::kShift | eventflags::kDeviceLeftShift);
    EXPECT_EQ(seen[1].type, InputEventType::keyDown);
    EXPECT_EQ(seen[1].keyCode, 0);
    EXPECT_EQ(seen[1].characters, "A");
    EXPECT_EQ(seen[1].charactersIgnoringModifiers, "a");
    EXPECT_EQ(seen[1].sourcePid, 0);
    EXPECT_EQ(seen[2].type, InputEventType::flagsChanged);
    EXPECT_EQ(seen[2].flags, 0u);
    EXPECT_EQ(seen[3].keyCode, 11);
    EXPECT_EQ(seen[3].characters, "b");
    EXPECT_EQ(seen[3].sourcePid, getpid());
}

TEST_F(X11KeyboardTest, ATapThatSwallowsAKeyTakesItsLaterPressesFromTheFocusedClient) {
    auto recorder = startRecorder();
    ASSERT_NE(recorder, nullptr);
    auto keyboard = open();
    ASSERT_NE(keyboard, nullptr);
    int swallowed = 0;
    auto tap = keyboard->createEventTap(EventTapLocation::session, eventMaskBit(InputEventType::keyDown) | eventMaskBit(InputEventType::keyUp),
                                        [&](const InputEvent& e) -> std::optional<InputEvent> {
                                            if (e.keyCode != 12) { // "q"
                                                return e;
                                            }
                                            swallowed += e.type == InputEventType::keyDown ? 1 : 0;
                                            return std::nullopt;
                                        });
    ASSERT_NE(tap, nullptr);
    EXPECT_FALSE(tap->isEnabled());
    tap->setEnabled(true);

    Display* d = XOpenDisplay(xvfb.name().c_str());
    ASSERT_NE(d, nullptr);
    const auto press = [&](KeySym keysym) {
        const auto keycode = XKeysymToKeycode(d, keysym);
        XTestFakeKeyEvent(d, keycode, True, CurrentTime);
        XTestFakeKeyEvent(d, keycode, False, CurrentTime);
        XSync(d, False);
    };
    press(XK_q); // reaches the client before the tap can act
    ASSERT_TRUE(runUntil([&] { return swallowed == 1; }));
    press(XK_q); // grabbed now
    ASSERT_TRUE(runUntil([&] { return swallowed == 2; }));
    press(XK_x);
    EXPECT_EQ(readCharacters(*recorder, 2), (std::vector<std::string>{"U+0071", "U+0078"}));

    tap.reset(); // gives the key back
    press(XK_q);
    EXPECT_EQ(readCharacters(*recorder, 1), (std::vector<std::string>{"U+0071"}));
    XCloseDisplay(d);
}

} // namespace
} // namespace quenbry::platform::linuxos
