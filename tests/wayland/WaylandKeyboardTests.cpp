// The Wayland keyboard against sway and GTK 3 and GTK 4 applications with the
// Wayland backend, and GTK 3 on Xwayland. Run inside scripts/wayland-session,
// which CTest does.
#include "WaylandGtkApp.h"
#include "quenbry/platform/wayland/WaylandVirtualKeyboard.h"
#include "quenbry/text/Utf8.h"

#include <gtest/gtest.h>

#include <random>

namespace quenbry::platform::wayland {
namespace {

namespace utf8 = quenbry::text::utf8;

class WaylandKeyboardTest : public ::testing::TestWithParam<test::GtkClient> {
protected:
    void SetUp() override {
        std::string error;
        keyboard = WaylandVirtualKeyboard::open("", error);
        ASSERT_TRUE(keyboard) << error;
        app = test::WaylandGtkApp::start(GetParam());
        ASSERT_TRUE(app);
    }

    std::string textOnceTyped(const std::string& expected) {
        return app->textOnceTyped(expected, [this] { return keyboard->sync(); });
    }
    void clear() { app->clear(); }
    void press(std::uint16_t keyCode, std::uint64_t flags = 0) { test::pressKey(*keyboard, keyCode, flags); }

    std::unique_ptr<WaylandVirtualKeyboard> keyboard;
    std::unique_ptr<test::WaylandGtkApp> app;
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

TEST_P(WaylandKeyboardTest, TypesAThousandMixedCharactersExactly) {
    for (unsigned run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        clear();
        const std::string text = mixedText(run);
        keyboard->type(text);
        ASSERT_EQ(textOnceTyped(text), text);
    }
}

TEST_P(WaylandKeyboardTest, TypesMoreDistinctCharactersThanThereAreSpareKeys) {
    if (GetParam().xwayland) {
        // X clients turn keycodes into characters with the keymap they hold
        // when they read each key, so a keymap sent in the middle of a post
        // changes the characters of keys they have not read yet.
        GTEST_SKIP() << "rebinding spare keycodes mid-post garbles the earlier keys of X clients (Xwayland)";
    }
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

TEST_P(WaylandKeyboardTest, ShortcutsHoldTheirModifiersOnlyForTheirKey) {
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

TEST_P(WaylandKeyboardTest, ReportsNoKeysItCannotSee) {
    EXPECT_EQ(keyboard->createEventTap(EventTapLocation::hid, ~InputEventMask{0}, [](const InputEvent& e) { return e; }), nullptr);
    bool called = false;
    const auto id = keyboard->addGlobalMonitor(~InputEventMask{0}, [&](const InputEvent&) { called = true; });
    EXPECT_NE(id, 0U);
    keyboard->type("a");
    EXPECT_EQ(textOnceTyped("a"), "a");
    EXPECT_FALSE(called);
    keyboard->removeMonitor(id);
}

INSTANTIATE_TEST_SUITE_P(Clients, WaylandKeyboardTest, ::testing::ValuesIn(test::gtkClients()), test::gtkClientName);

} // namespace
} // namespace quenbry::platform::wayland
