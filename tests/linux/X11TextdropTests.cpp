// textdrop on a real X display, with no accessibility service: it types into
// an application it takes for a terminal, and the text arrives there;
// elsewhere it leaves the text on the clipboard, which outlives it through
// the clipboard manager.
#include "FakeClipboardManager.h"
#include "TextdropOnX11.h"
#include "X11World.h"

#include <gmock/gmock.h>

namespace quenbry::test {
namespace {

using X11TextdropTest = X11World;

TEST_F(X11TextdropTest, TypesIntoATerminalAndEveryCharacterArrives) {
    // A terminal as the engine knows one: by its WM_CLASS.
    auto terminal = startRecorder("kitty");
    ASSERT_NE(terminal, nullptr);
    const std::string text = "echo héllo wörld ✓ 日本";

    const TextdropRun run = runTextdrop(xvfb.name(), {"echo", "héllo", "wörld", "✓", "日本"});

    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(run.payload.value("status", ""), "TYPED") << run.payload.dump();
    EXPECT_EQ(run.payload.value("appBundleId", ""), "kitty");
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : 4;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        char line[16];
        std::snprintf(line, sizeof line, "U+%04X", static_cast<unsigned>(c));
        expected.emplace_back(line);
        i += n;
    }
    EXPECT_EQ(readCharacters(*terminal, expected.size()), expected) << run.log;
}

TEST_F(X11TextdropTest, WithoutAFieldTheTextStaysOnTheClipboardAfterItExits) {
    // With a clipboard manager it takes the text; on a bare window manager
    // the keeper process serves it.
    for (const bool withManager : {true, false}) {
        SCOPED_TRACE(withManager ? "clipboard manager" : "no clipboard manager");
        // Nothing owns the clipboard yet (the manager of the round before is gone).
        ChildProcess before("/usr/bin/xclip", {{"DISPLAY", xvfb.name()}}, {"-selection", "clipboard", "-o"});
        EXPECT_NE(before.wait(), 0) << before.stdoutText();
        std::unique_ptr<FakeClipboardManager> manager;
        if (withManager) {
            manager = std::make_unique<FakeClipboardManager>(xvfb.name());
            ASSERT_TRUE(manager->ready());
        }
        auto editor = startRecorder("org.example.Editor");
        ASSERT_NE(editor, nullptr);

        const TextdropRun run = runTextdrop(xvfb.name(), {"left", "for", "later"});

        EXPECT_EQ(run.payload.value("status", ""), "NO_FOCUSED_FIELD") << run.log;
        ChildProcess xclip("/usr/bin/xclip", {{"DISPLAY", xvfb.name()}}, {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
        EXPECT_EQ(xclip.wait(), 0) << run.log;
        EXPECT_EQ(xclip.stdoutText(), "left for later");
    }
}

} // namespace
} // namespace quenbry::test
