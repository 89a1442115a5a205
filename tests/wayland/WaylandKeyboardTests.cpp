// The Wayland keyboard against sway and a GTK3 application with the
// Wayland backend. Run inside scripts/wayland-session, which CTest does.
#include "ChildProcess.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/text/Utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <random>

namespace quenbry::platform::wayland {
namespace {

namespace utf8 = quenbry::text::utf8;

using test::ChildProcess;

class WaylandKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run inside scripts/wayland-session";
        // The keyboard first: sway gives no window focus while its seat has no keyboard.
        std::string error;
        keyboard = WaylandVirtualKeyboard::open("", error);
        ASSERT_TRUE(keyboard) << error;
        app = std::make_unique<ChildProcess>("/usr/bin/python3", std::map<std::string, std::string>{},
                                             std::vector<std::string>{QUENBRY_GTK_WAYLAND_APP});
        const auto ready = app->nextStdoutLine(std::chrono::seconds(20));
        ASSERT_EQ(ready, "ready") << app->stderrText();
    }

    void TearDown() override {
        if (app) {
            app->writeLine("quit");
            app->wait();
        }
    }

    std::string appText() {
        app->writeLine("text");
        const auto line = app->nextStdoutLine(std::chrono::seconds(10));
        if (!line) {
            ADD_FAILURE() << "the application did not answer: " << app->stderrText();
            return {};
        }
        return nlohmann::json::parse(*line).at("text").get<std::string>();
    }

    // The application's text once it equals `expected`, or what it holds
    // when it has stopped changing for a while.
    std::string textOnceTyped(const std::string& expected) {
        EXPECT_TRUE(keyboard->sync());
        std::string text;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            text = appText();
        } while (text != expected && std::chrono::steady_clock::now() < deadline);
        return text;
    }

    void clear() {
        app->writeLine("clear");
        ASSERT_EQ(app->nextStdoutLine(std::chrono::seconds(10)), "cleared");
    }

    void press(std::uint16_t keyCode, std::uint64_t flags = 0) {
        InputEvent down;
        down.type = InputEventType::keyDown;
        down.keyCode = keyCode;
        down.flags = flags;
        keyboard->post(down);
        InputEvent up = down;
        up.type = InputEventType::keyUp;
        keyboard->post(up);
    }

    std::unique_ptr<WaylandVirtualKeyboard> keyboard;
    std::unique_ptr<ChildProcess> app;
};

// 1,000 characters: words of the US layout, shifted punctuation, accented
// letters, CJK and emoji (with a skin-tone modifier), line breaks and tabs.
std::string mixedText(unsigned seed) {
    static const std::vector<std::string> pieces = {
        "the ", "Quick ", "brown ", "FOX ", "jumps, ", "over; ", "12 ", "lazy ", "dogs! ", "(really?) ",
        "café ", "naïve ", "Ärger ", "façade ", "São ", "Øresund ", "smörgåsbord ", "Straße ", "ñandú ", "Ωμέγα ",
        "日本語 ", "中文 ", "한국어 ", "😀 ", "🎉 ", "👍🏽 ", "€100 ", "~`@#$%^&*_+=[]{}|\\:\"<>/ ", "\n", "\t",
    };
    std::mt19937 random(seed);
    std::string text;
    while (utf8::codePointCount(text) < 1000) {
        text += pieces[random() % pieces.size()];
    }
    return std::string(utf8::prefixCodePoints(text, 1000));
}

TEST_F(WaylandKeyboardTest, TypesAThousandMixedCharactersExactly) {
    for (unsigned run = 0; run < 5; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        clear();
        const std::string text = mixedText(run);
        keyboard->type(text);
        ASSERT_EQ(textOnceTyped(text), text);
    }
}

TEST_F(WaylandKeyboardTest, TypesMoreDistinctCharactersThanThereAreSpareKeys) {
    // Three hundred different ideographs need the spare keycodes rebound on
    // the way; the keys typed before each new keymap keep their characters.
    std::string text;
    for (char32_t c = 0x4E00; c < 0x4E00 + 300; ++c) {
        utf8::append(text, c);
    }
    InputEvent event;
    event.type = InputEventType::keyDown;
    event.characters = text + "é" + text.substr(0, 30);
    keyboard->post(event);
    EXPECT_EQ(textOnceTyped(event.characters), event.characters);
}

TEST_F(WaylandKeyboardTest, ShortcutsHoldTheirModifiersOnlyForTheirKey) {
    // Command+A selects all (Command is Control); the typed text that
    // follows replaces it, unshifted and with no Control left over.
    keyboard->type("Hello wörld");
    ASSERT_EQ(textOnceTyped("Hello wörld"), "Hello wörld");
    press(0, eventflags::kCommand);
    keyboard->type("xv");
    EXPECT_EQ(textOnceTyped("xv"), "xv");
    press(51); // Delete (backspace)
    EXPECT_EQ(textOnceTyped("x"), "x");
    press(0, eventflags::kControl);
    keyboard->type("A");
    EXPECT_EQ(textOnceTyped("A"), "A");
}

TEST_F(WaylandKeyboardTest, ReportsNoKeysItCannotSee) {
    EXPECT_EQ(keyboard->createEventTap(EventTapLocation::hid, ~InputEventMask{0}, [](const InputEvent& e) { return e; }), nullptr);
    bool called = false;
    const auto id = keyboard->addGlobalMonitor(~InputEventMask{0}, [&](const InputEvent&) { called = true; });
    EXPECT_NE(id, 0U);
    keyboard->type("a");
    EXPECT_EQ(textOnceTyped("a"), "a");
    EXPECT_FALSE(called);
    keyboard->removeMonitor(id);
}

} // namespace
} // namespace quenbry::platform::wayland
